// platform/monitor/monitor_internal.h: pieces of the monitor shared between its scan-out, window and capture.
#pragma once
#include <string>

#include "platform/monitor/monitor.h"

// DecodeDisplay into a picture whose buffer is reused from frame to frame.
void DecodeDisplayInto(DecodedPicture& picture);
// The same for a capture: in text mode a black frame of the last size, which keeps the frames
// in step with the sound.
void DecodeCaptureFrameInto(DecodedPicture& picture);

// The SDL2 window (platform/monitor/monitor_window.cpp). WindowOpen opens or resizes it for the
// picture size and returns false when no display is available (SDL_GetError() is then NoDisplay
// when there is none at all).
inline constexpr const char* NoDisplay = "no display";
bool WindowOpen(int width, int height);
void WindowClose();
bool WindowIsOpen();
// Shows the picture and reads the window's events.
void WindowShow(const DecodedPicture& picture);

// The end of a capture, run at program exit: the sound system finishes audio.wav, then with the
// word video ffmpeg finishes DIR/show.mp4 from the frames it was given and that sound.
void FinishCapture();

// The first free name corvid-NNNN.png in the current directory ("" when all are taken).
std::string NextScreenshotName();
