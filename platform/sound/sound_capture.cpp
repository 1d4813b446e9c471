// platform/sound/sound_capture.cpp: the capture's DIR/audio.wav: made with its folder, written at the frame ends, finished once.
#include "platform/sound/sound_capture.h"

#include "platform/pc/output.h"
#include "platform/sound/audio_mixer.h"
#include "platform/sound/audio_wav.h"

namespace {
std::string captureDir;  // the folder of the capture file, once it has been opened or tried
WavWriter captureWav;
bool captureFinished = false;
bool captureComplete = false;  // this capture's audio.wav stands whole under its name
}  // namespace

bool CaptureSoundOpened(const std::string& dir) { return dir == captureDir; }

std::string CaptureSoundOpen(const std::string& dir, const MixFormat& format) {
  captureWav.Finish();
  captureDir = dir;
  captureFinished = false;
  captureComplete = false;
  const std::string folderError = MakeOutputFolder(dir);
  std::string path = dir + "/audio.wav";
  // The capture owns its name: an earlier capture's sound never stands in for this one's (a
  // device node or FIFO under the name takes the new sound in place).
  RemoveRegularFile(path);
  if (captureWav.Open(path, format.Rate, format.Stereo ? 2 : 1, format.SixteenBits ? 16 : 8)) return "";
  // A folder that could not be made is the reason, not the missing name it leaves.
  return captureWav.Writing() + " (" + (folderError.empty() ? captureWav.Error() : folderError) + ")";
}

void CaptureSoundWrite(const void* data, size_t bytes) {
  if (!captureFinished) captureWav.Write(data, bytes);
}

bool SoundFinishCapture() {
  if (captureWav.IsOpen()) captureComplete = captureWav.Finish();
  if (!captureDir.empty() && !captureFinished) {
    captureFinished = true;
    if (!captureComplete) RaiseExitCode(2);  // its one line is written already
  }
  return captureComplete;
}

void CaptureSoundForget() {
  captureDir.clear();
  captureFinished = captureComplete = false;
}
