// demo/cmdline.cpp: the positional command line and the number conversion of the start position.
#include <cctype>
#include <strings.h>

#include "demo/show.h"

CommandLine Command;
int16_t StartPosition = 0;

bool IsSetupWord(const std::string& text) { return ::strcasecmp(text.c_str(), "setup") == 0; }

int16_t ReadStartValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;  // spaces only: a tab is not skipped
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;  // wraps like the 32-bit read; only the low 16 bits are kept
  if (i < text.size() && text[i] == '$') {
    for (++i; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
      char ch = char(std::tolower(static_cast<unsigned char>(text[i])));
      value = value * 16 + uint32_t(ch <= '9' ? ch - '0' : ch - 'a' + 10);
    }
  } else {
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      value = value * 10 + uint32_t(text[i] - '0');
    }
  }
  if (negative) value = 0u - value;
  return int16_t(uint16_t(value & 0xFFFF));
}

CommandLine ParseCommandLine(const std::vector<std::string>& parameters) {
  CommandLine c;
  if (!parameters.empty()) {
    const std::string& p1 = parameters[0];
    for (int32_t depth : {8, 15, 16, 24, 32}) {
      if (p1 == std::to_string(depth)) c.Depth = depth;
    }
  }
  c.Setup = (parameters.size() >= 1 && IsSetupWord(parameters[0])) ||
            (parameters.size() >= 2 && IsSetupWord(parameters[1]));
  if (parameters.size() == 3) {
    c.HasStartPosition = true;
    c.StartPosition = ReadStartValue(parameters[2]);
  }
  return c;
}
