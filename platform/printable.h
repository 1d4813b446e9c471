// platform/printable.h: a text as one printable line: control characters and bytes outside ASCII written as \xNN.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

inline std::string PrintableText(std::string_view text) {
  std::string shown;
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 32 && byte < 127) {
      shown += ch;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}
