#!/usr/bin/env bash
# Builds the Debian package from the tree (CPack's DEB generator, with Debian's
# hardening flags) and checks it: what it declares (dpkg -I), the files it
# holds (dpkg -c) against the install list, lintian where lintian is installed,
# the packaged door's --version and manual pages from an unpacked copy, and an
# install, a reinstall over it and a purge in a scratch dpkg root.
# Usage: tools/deb.sh [BUILD_DIR [JOBS]]   (make deb)
set -euo pipefail
build=${1:-build-deb}
jobs=${2:-$(nproc)}
fail() { echo "deb: $*" >&2; exit 1; }

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
# Given on every run: a kept cache would otherwise keep the flags of its first.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DZC_DEBIAN_PACKAGE=ON -DZC_TESTS=OFF -DZC_BENCH=OFF -DZC_FUZZ=OFF -DZC_SANITIZE=OFF
cmake --build "$build" -j "$jobs"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB)
debs=("$build"/package/zchess_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one zchess_*.deb in $build/package"
deb=${debs[0]}

echo "== dpkg -I $deb"
dpkg-deb -I "$deb"
dpkg-deb -f "$deb" Depends | grep -q 'libncursesw6' || fail "Depends does not name libncursesw6"

echo "== dpkg -c $deb"
dpkg -c "$deb" | tee "$build/package/contents.txt"
# Every file of the install list, under /usr, and nothing outside /usr.
while read -r file; do
  grep -q " \./usr/$file\$" "$build/package/contents.txt" || fail "the package lacks /usr/$file"
done < "$build/install_files.txt"
if awk '{print $6}' "$build/package/contents.txt" | grep -v -e '^\./$' -e '^\./usr/'; then
  fail "the package holds files outside /usr"
fi

if command -v lintian > /dev/null; then
  echo "== lintian $deb"
  # Every tag down to info, with the one the package keeps on purpose shown
  # as overridden; then the verdict, which fails on any tag down to info
  # (lintian counts a shown override as a failure, hence the two runs).
  lintian --fail-on none --display-info --show-overrides --info "$deb"
  lintian --fail-on error,warning,info --display-info "$deb" > /dev/null ||
    fail "lintian reports the tags above"
else
  echo "== lintian is not installed here: not run"
fi

echo "== the unpacked door and its pages"
root="$build/package/root"
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
version=$(sed -n 's/^project(ZephyrChess VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
got=$("$root/usr/bin/zchess" --version)
[ "$got" = "zchess (Zephyr Chess) $version" ] || fail "the packaged zchess --version says '$got'"
for page in "$root"/usr/share/man/man*/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
echo "== dpkg -i, again over itself, then dpkg --purge, in a scratch dpkg root"
# The system's libraries are not in the scratch root's database, hence --force-depends.
droot=$(realpath -m "$build/package/dpkg-root")
rm -rf "$droot"
mkdir -p "$droot/var/lib/dpkg/info" "$droot/var/lib/dpkg/updates"
touch "$droot/var/lib/dpkg/status"
dpkgr=(dpkg --root="$droot" --force-depends --force-not-root)
"${dpkgr[@]}" -i "$deb" > /dev/null 2>&1 || fail "dpkg -i failed"
"${dpkgr[@]}" -i "$deb" > /dev/null 2>&1 || fail "dpkg -i over the installed package failed"
[ "$("$droot/usr/bin/zchess" --version)" = "zchess (Zephyr Chess) $version" ] || fail "installed zchess --version"
"${dpkgr[@]}" --purge zchess > /dev/null 2>&1 || fail "dpkg --purge failed"
left=$(cd "$droot" && find . -path ./var -prune -o ! -name . -print)
[ -z "$left" ] || fail "left behind after purge: $left"
echo "deb: $deb is good"
