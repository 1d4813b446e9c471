// platform/sound/sound_capture.h: finishing the capture's DIR/audio.wav before the video is put together.
#pragma once

// Writes the sizes into DIR/audio.wav and renames it from DIR/audio.wav.part; no more sound is
// captured afterwards. Safe to call more than once; also run at program exit.
void SoundFinishCapture();
