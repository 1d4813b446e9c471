// gfx/fatal.h: FatalError, the library's one-line end of the program (exit code 1).
#pragma once
#include <string_view>

// One line on standard output, the text cut to 255 characters, and the end of the program with
// exit code 1.
[[noreturn]] void FatalError(std::string_view text);
