// platform/sound/sound_capture.h: the capture's DIR/audio.wav: opened by the sound system, written at the frame ends, finished before the video is put together.
#pragma once
#include <cstddef>
#include <string>

struct MixFormat;

// Writes the sizes into DIR/audio.wav and renames it from DIR/audio.wav.part; no more sound is
// captured afterwards. True when this capture's audio.wav stands complete under its name; when it
// could not be written, one line has said so and the exit code is raised to 2. Safe to call more
// than once; also run at program exit.
bool SoundFinishCapture();

// The sound system's side (platform/sound/sound.cpp).
// Whether the file of the capture in folder `dir` has been opened (or tried) already.
bool CaptureSoundOpened(const std::string& dir);
// Opens DIR/audio.wav in this format (the file of an earlier capture in that folder goes first).
// Empty when it is open; otherwise what could not be made and why, and the capture has no sound.
std::string CaptureSoundOpen(const std::string& dir, const MixFormat& format);
// Appends mixed sample frames; nothing once the capture is finished or without a file.
void CaptureSoundWrite(const void* data, size_t bytes);
// The power-on state: no capture opened, the next one opens its file afresh.
void CaptureSoundForget();
