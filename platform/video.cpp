// platform/video.cpp: the emulated display adapter (stand-in: no adapter answers yet).
void RegisterVideoDevices() {}
