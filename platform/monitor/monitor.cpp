// platform/monitor/monitor.cpp: the monitor: window or headless, capture frames in virtual time with their video and progress line, refresh pacing.
#include "platform/monitor/monitor.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/pc/adapter.h"
#include "platform/pc/keyboard.h"
#include "platform/monitor/capture_progress.h"
#include "platform/monitor/capture_stop.h"
#include "platform/monitor/capture_video.h"
#include "platform/host.h"
#include "platform/monitor/monitor_internal.h"
#include "platform/pc/output.h"
#include "platform/monitor/png.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_capture.h"

namespace {
constexpr auto RefreshPeriod = std::chrono::nanoseconds(1000000000 / 70);

DecodedPicture frame;  // reused every frame
bool windowUnavailable = false;

// Capture state: the directory being written and the number of the last frame.
std::string captureDir;
uint32_t captureFrame = 0;
bool captureStarted = false;  // its folders made, what an earlier capture left removed
bool captureWritten = false;  // a frame has been written (or handed to the video)
std::string folderError;  // why the capture's folder could not be made (empty: it stands)
bool finishAtExit = false;

bool WantWindow() {
  const HostSettings& h = Host();
  return h.Monitor == MonitorKind::Window && h.CaptureDir.empty() && !windowUnavailable;
}

// Sleeps to the next refresh deadline so that an idle show does not keep the machine busy.
void PaceToRefresh() {
  static std::chrono::steady_clock::time_point next;
  auto now = std::chrono::steady_clock::now();
  next += RefreshPeriod;
  if (next < now) next = now;  // late: start again from now rather than racing to catch up
  std::this_thread::sleep_until(next);
}

}  // namespace

// At program end: audio.wav complete, then DIR/show.mp4 from what ffmpeg was given and this
// capture's sound. A signal that came after the last frame is noticed here.
void FinishCapture() {
  const bool sound = SoundFinishCapture();  // audio.wav complete before ffmpeg reads it
  ProgressCaptureDone();
  if (Host().CaptureVideo) VideoFinish(sound);
  CaptureStopNoticed("after the capture had ended", true);
}

namespace {

void WriteCaptureFrame(const HostSettings& h, bool pictures);

// A capture owns the names it writes: what an earlier capture left under them goes first, so
// that no old frame, video or part of one stands beside the new files. The parts of every kind go
// whatever this capture writes. Other files stay, and so does anything that is not a regular file.
void RemoveEarlierCapture(const HostSettings& h) {
  std::error_code ec;
  auto isFrame = [](const std::string& n, bool whole) {  // NNNNNN.png.part, and NNNNNN.png when whole
    if (n.size() < 10) return false;
    for (int i = 0; i < 6; ++i) {
      if (n[i] < '0' || n[i] > '9') return false;
    }
    const std::string tail = n.substr(6);
    return tail == ".png.part" || (whole && tail == ".png");
  };
  std::vector<std::string> old;
  for (const auto& e : std::filesystem::directory_iterator(captureDir + "/frames", ec)) {
    if (isFrame(e.path().filename().string(), h.CaptureFrames)) old.push_back(e.path().string());
  }
  // (audio.wav.part is the sound system's, written over by every capture.)
  for (const char* name : {"show.mp4.part", "show.video.part", "show-nosound.mp4.part"})
    old.push_back(captureDir + "/" + name);
  if (h.CaptureVideo) {
    for (const char* name : {"show.mp4", "show-nosound.mp4"}) old.push_back(captureDir + "/" + name);
  }
  for (const std::string& p : old) RemoveRegularFile(p);
}

// One capture frame: the display unscaled as DIR/frames/NNNNNN.png and into the video. A frame
// replayed unseen before the first one written only takes its number, so that a capture from a
// later moment numbers its frames as the whole one does; after that the numbers go on one by one
// with what is written. After a signal the show reads Escape once this frame is done.
void CaptureFrame(const HostSettings& h, bool seen) {
  if (h.CaptureDir != captureDir) {
    captureDir = h.CaptureDir;
    captureFrame = 0;
    captureStarted = captureWritten = false;
  }
  const bool pictures = h.CaptureFrames || h.CaptureVideo;
  if (!captureStarted) {
    captureStarted = true;
    CaptureStopInstall();
    folderError = MakeOutputFolder(h.CaptureFrames ? captureDir + "/frames" : captureDir);
    RemoveEarlierCapture(h);
    if (!finishAtExit) {
      finishAtExit = true;
      AtProgramExit(FinishCapture);
    }
  }
  if (!seen) {
    if (!captureWritten) ++captureFrame;
  } else {
    WriteCaptureFrame(h, pictures);
  }
  ProgressCaptureFrame(captureFrame, h.Fps, SoundPosition(), SoundRow());
  if (CaptureStopNoticed("at frame " + std::to_string(captureFrame) +
                         ", which ends the capture as a short show (a second signal ends it at once)"))
    QueueKey(27);
}
}  // namespace

namespace {
void WriteCaptureFrame(const HostSettings& h, bool pictures) {
  const bool first = !captureWritten;
  captureWritten = true;
  ++captureFrame;
  if (pictures) DecodeCaptureFrameInto(frame);
  if (h.CaptureFrames) {
    char name[32];
    std::snprintf(name, sizeof name, "/frames/%06u.png", unsigned(captureFrame));
    std::string why;
    if (!WritePngAtomically(captureDir + name, frame, why)) {
      // A folder that could not be made is the reason, not the missing name it leaves.
      RunTimeError("cannot write capture frame " + captureDir + name + " (" + (folderError.empty() ? why : folderError) +
                   ")");
    }
  }
  if (h.CaptureVideo) {
    if (first) {
      VideoRequest r;
      r.Dir = captureDir;
      r.Width = frame.Width;
      r.Height = frame.Height;
      r.VideoHeight = int(h.VideoHeight);
      r.Fps = h.Fps;
      r.Preset = h.VideoPreset;
      r.FramesToo = h.CaptureFrames;
      VideoStart(r);
    }
    VideoFrame(frame);
  }
}
}  // namespace


void MonitorEndOfFrame(bool seen) {
  const HostSettings& h = Host();
  if (!h.CaptureDir.empty()) {
    CaptureFrame(h, seen);  // virtual time: never paced
    return;
  }
  if (!seen) return;  // replayed in virtual time
  if (WindowIsOpen()) {
    DecodeDisplayInto(frame);
    WindowShow(frame);
  }
  PaceToRefresh();
}

void MonitorModeChanged() {
  DisplayMode m = CurrentDisplayMode();
  if (m.Kind == DisplayKind::Text) {
    if (!Host().CaptureDir.empty()) ProgressCaptureDone();  // the show is over: the terminal is the screen
    if (WindowIsOpen()) WindowClose();
    return;
  }
  if (!WantWindow()) return;
  if (!WindowOpen(m.Width, m.Height)) {
    windowUnavailable = true;
    const std::string why = SDL_GetError();
    WriteNote(why == NoDisplay ? "monitor: no display: running headless"
                               : "monitor: no display available (" + why + "), running headless");
  }
}

void ResetMonitor() {
  if (WindowIsOpen()) WindowClose();
  CaptureStopRemove();
  windowUnavailable = false;
}

std::string NextScreenshotName() {
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "corvid-%04d.png", n);
    struct stat st;
    if (stat(name, &st) != 0) return name;
  }
  return "";
}
