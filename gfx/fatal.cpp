// gfx/fatal.cpp: FatalError: its line on a line of its own, cut to 255 characters, and exit code 1.
#include "gfx/fatal.h"

#include "platform/pc/output.h"

[[noreturn]] void FatalError(std::string_view text) {
  EndPartialLine();  // the message stands on a line of its own, not after the progress dots
  WriteLine(Text255(text));  // a message built from a long name is cut like every text
  ExitProgram(1);
}
