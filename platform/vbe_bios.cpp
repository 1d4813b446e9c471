// platform/vbe_bios.cpp: the VBE BIOS of the emulated adapter (stand-in: no VBE functions answer yet).
#include "platform/adapter_state.h"
#include "platform/pc.h"

void VbeService(RealModeRegisters&) {}
void RegisterVbeBios() {}
void ResetVbeBios() {}
