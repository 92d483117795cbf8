# Everyday commands. Each works on a fresh Debian machine once the packages of
# .ci/run are installed (`make deps` installs them).
JOBS    ?= $(shell nproc)
BUILD   ?= build
ASAN    ?= build-asan
FUZZB   ?= build-fuzz
DEMO    ?= demo
DEB     ?= build-deb
PREFIX  ?= /usr/local
CTEST   = ctest --output-on-failure -j $(JOBS) --timeout 600

.PHONY: all deps build test test-sanitize play bench fuzz install uninstall deb clean

all: build

deps:
	bash .ci/deps

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Builds everything and runs every test.
test: build
	cd $(BUILD) && $(CTEST)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DZC_SANITIZE=ON -DZC_BENCH=OFF
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(CTEST)

# Builds the door, makes a demo data directory (kept between runs) and starts a
# local game; NAME="Alice Jones" plays as that caller (default "Sysop Demo").
NAME    ?= Sysop Demo
play: build
	bash tools/play.sh $(BUILD) $(DEMO) "$(NAME)"

# Prints the benchmark figures.
bench: build
	bash tools/bench.sh $(BUILD)

# Runs each libFuzzer target for FUZZ_SECONDS (default 60) on its seed corpus.
fuzz:
	bash tools/fuzz.sh $(FUZZB) $${FUZZ_SECONDS:-60}

# Installs the programs, documents, examples and manual pages under
# $(DESTDIR)$(PREFIX) (PREFIX=/usr/local unless given).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes exactly what install put under $(DESTDIR)$(PREFIX).
uninstall:
	cmake -S . -B $(BUILD) > /dev/null
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P $(BUILD)/uninstall.cmake

# Builds the Debian package in $(DEB)/package/ and checks it (dpkg -c, lintian).
deb:
	bash tools/deb.sh $(DEB) $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZB) $(DEB)
