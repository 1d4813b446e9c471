// platform/sound/sound_capture.h: finishing the capture's DIR/audio.wav before the video is put together.
#pragma once

// Writes the sizes into DIR/audio.wav and renames it from DIR/audio.wav.part; no more sound is
// captured afterwards. True when this capture's audio.wav stands complete under its name; when it
// could not be written, one line has said so and the exit code is raised to 2. Safe to call more
// than once; also run at program exit.
bool SoundFinishCapture();
