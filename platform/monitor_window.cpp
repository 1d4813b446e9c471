// platform/monitor_window.cpp: the SDL2 window of the monitor (stand-in: no window yet).
#include "platform/monitor_internal.h"

bool WindowOpen(int, int) { return false; }
void WindowClose() {}
bool WindowIsOpen() { return false; }
void WindowShow(const DecodedPicture&) {}
