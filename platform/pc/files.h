// platform/pc/files.h: DOS file names on Linux ("data\coo2.it", "NUL") and the file operations the program uses.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

// The Linux path for a DOS name: backslashes become slashes; "NUL" is the null device; a name
// that is not found as written is looked up again ignoring letter case, component by component.
std::string DosPath(std::string_view name);

// True for the null device's name ("NUL", any letter case).
bool IsNullDevice(std::string_view name);

// fopen on the mapped name. Returns null when the file cannot be opened or is a folder.
std::FILE* OpenDosFile(std::string_view name, const char* mode);
