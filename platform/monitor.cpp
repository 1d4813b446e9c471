// platform/monitor.cpp: the monitor (stand-in until the emulated adapter lands: shows nothing).
#include "platform/monitor.h"

void MonitorEndOfFrame() {}
void MonitorModeChanged() {}
DecodedPicture DecodeDisplay() { return {}; }
bool WritePng(const char*, const DecodedPicture&) { return false; }
