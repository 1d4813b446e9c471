// platform/monitor.cpp: the monitor: window or headless, capture frames in virtual time, refresh pacing, the video at program end.
#include "platform/monitor.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/adapter.h"
#include "platform/host.h"
#include "platform/monitor_internal.h"
#include "platform/output.h"
#include "platform/png.h"
#include "platform/sound_capture.h"

namespace {
constexpr auto RefreshPeriod = std::chrono::nanoseconds(1000000000 / 70);

DecodedPicture frame;  // reused every frame
bool windowUnavailable = false;

// Capture state: the directory being written and the number of the last frame.
std::string captureDir;
uint32_t captureFrame = 0;
bool videoAtExit = false;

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

std::string FindOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(at, end - at);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

}  // namespace

// At program end: DIR/show.mp4 from the frames and the audio, scaled to 4:3.
void WriteCaptureVideo() {
  SoundFinishCapture();  // audio.wav complete before ffmpeg reads it
  std::string ffmpeg = FindOnPath("ffmpeg");
  if (ffmpeg.empty() || captureFrame == 0) return;
  std::string fps = std::to_string(Host().Fps);
  std::string frames = captureDir + "/frames/%06d.png";
  std::string audio = captureDir + "/audio.wav";
  std::string output = captureDir + "/show.mp4";
  std::vector<std::string> args = {ffmpeg, "-nostdin", "-loglevel", "error", "-y", "-framerate", fps,
                                   "-i", frames};
  bool withAudio = access(audio.c_str(), R_OK) == 0;
  if (withAudio) args.insert(args.end(), {"-i", audio});
  args.insert(args.end(), {"-vf", "scale=640:480:flags=neighbor", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  if (withAudio) args.insert(args.end(), {"-c:a", "aac", "-shortest"});
  args.push_back(output);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (child < 0) {
    std::fprintf(stderr, "capture: cannot start ffmpeg\n");
    return;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "capture: ffmpeg failed, no %s\n", output.c_str());
}

namespace {

// One capture frame: the display unscaled as DIR/frames/NNNNNN.png.
void CaptureFrame(const HostSettings& h) {
  if (h.CaptureDir != captureDir) {
    captureDir = h.CaptureDir;
    captureFrame = 0;
  }
  if (captureFrame == 0) {
    std::error_code ec;
    std::filesystem::create_directories(captureDir + "/frames", ec);
    if (h.CaptureVideo && !videoAtExit) {
      videoAtExit = true;
      AtProgramExit(WriteCaptureVideo);
    }
  }
  DecodeCaptureFrameInto(frame);
  char name[32];
  std::snprintf(name, sizeof name, "/frames/%06u.png", unsigned(++captureFrame));
  if (!WritePngAtomically(captureDir + name, frame)) RunTimeError("cannot write capture frame " + captureDir + name);
}
}  // namespace

void MonitorEndOfFrame() {
  const HostSettings& h = Host();
  if (!h.CaptureDir.empty()) {
    if (h.CaptureFrames) CaptureFrame(h);  // virtual time: never paced
    return;
  }
  if (WindowIsOpen()) {
    DecodeDisplayInto(frame);
    WindowShow(frame);
  }
  PaceToRefresh();
}

void MonitorModeChanged() {
  DisplayMode m = CurrentDisplayMode();
  if (m.Kind == DisplayKind::Text) {
    if (WindowIsOpen()) WindowClose();
    return;
  }
  if (!WantWindow()) return;
  if (!WindowOpen(m.Width, m.Height)) {
    windowUnavailable = true;
    std::fprintf(stderr, "monitor: no display available (%s), running headless\n", SDL_GetError());
  }
}

void ResetMonitor() {
  if (WindowIsOpen()) WindowClose();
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
