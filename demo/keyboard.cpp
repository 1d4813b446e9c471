// demo/keyboard.cpp: PollKeyboard, one key at most per frame through the BIOS keyboard service.
#include "demo/show.h"
#include "platform/pc/pc.h"

uint8_t LastKey = 0;

bool PollKeyboard() {
  RealModeRegisters r{};
  r.EAX = 0x0100;  // key waiting?
  ProtectedModeInt(0x16, r);
  if (r.Flags & ZeroFlag) return false;
  r = RealModeRegisters{};
  r.EAX = 0x0000;  // read it
  ProtectedModeInt(0x16, r);
  LastKey = uint8_t(r.EAX & 0xFF);
  return true;
}
