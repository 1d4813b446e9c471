// platform/sound.cpp: the sound system (stand-in until the player lands: a silent clock that never moves).
#include "platform/sound.h"

void RegisterSoundDevices() {}
void SoundInitialise(uint16_t) {}
void SoundSetupScreen() {}
void SoundAutodetect() {}
ModuleHandle SoundLoadModule(const char*, bool) { return nullptr; }
void SoundStartPlaying(ModuleHandle) {}
void SoundGotoPosition(uint16_t) {}
uint16_t SoundPosition() { return 0; }
uint16_t SoundRow() { return 0; }
void SoundStopOutput() {}
void SoundReleaseModule(ModuleHandle) {}
void TimerAddRoutine(void (*)(), uint32_t) {}
void TimerRemoveRoutine(void (*)()) {}
void SoundEndOfFrame() {}
