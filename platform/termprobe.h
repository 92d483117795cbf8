// Whether the system has a terminal description for a terminal type, asked
// apart from curses' screens: a newterm that fails keeps what it allocated.
#pragma once
#include <string>

bool TerminalDescribed(const std::string& type, int fd);
