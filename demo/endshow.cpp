// demo/endshow.cpp: the orderly end of the show: tick off, text mode, music off, the farewell text.
#include "demo/music.h"
#include "demo/show.h"
#include "platform/pc/output.h"
#include "platform/pc/pc.h"
#include "platform/sound/sound.h"
#include "platform/sound/timer.h"

std::vector<std::string> FarewellLines() {
  // Each contact line is 29 characters, its address right-aligned to column 29.
  auto contact = [](const std::string& lead, const std::string& address) {
    return lead + std::string(29 - lead.size() - address.size(), ' ') + address;
  };
  return {contact("demo over.", "crew@corvid.test"), contact("", "code@corvid.test"),
          contact("", "music@corvid.test"), "", "thanks for watching - the corvid crew"};
}

[[noreturn]] void EndShow() {
  TimerRemoveRoutine(TickHandler);
  RealModeRegisters r{};
  r.EAX = 0x0003;  // BIOS video mode 3: 80 × 25 colour text
  ProtectedModeInt(0x10, r);
  StopMusic();
  for (const std::string& line : FarewellLines()) WriteLine(line);
  ExitProgram(0);
}
