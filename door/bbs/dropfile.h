// Reading the board's drop file into SessionInfo.
#pragma once
#include <string>

void GetDorinfo(const std::string& directory);
std::string NormaliseDirectory(const std::string& directory);
[[noreturn]] void DirectoryChangeError(const std::string& directory);
