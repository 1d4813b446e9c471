// platform/monitor/capture_video.cpp: the capture's video: ffmpeg started with an argument vector, frames through a pipe, its progress read back, the sound muxed in.
#include "platform/monitor/capture_video.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/monitor/capture_progress.h"
#include "platform/monitor/capture_stop.h"
#include "platform/pc/output.h"

extern char** environ;

VideoGeometry VideoGeometryFor(int width, int height, int videoHeight) {
  VideoGeometry g;
  if (width <= 0 || height <= 0 || videoHeight <= 0) return g;
  g.Width = width;
  g.Height = height;
  const int factor = (videoHeight + height - 1) / height;
  g.WholeWidth = width * factor;
  g.WholeHeight = height * factor;
  g.OutHeight = videoHeight & ~1;
  g.OutWidth = (videoHeight * 4 / 3) & ~1;
  return g;
}

std::string VideoFilter(const VideoGeometry& g) {
  auto size = [](int w, int h) { return std::to_string(w) + ":" + std::to_string(h); };
  // The colours become BT.709 YUV while the picture is still small, so the two enlarged steps
  // work on planes; that takes half the time of scaling packed RGB. Bicubic rather than an area
  // average keeps the block edges crisp; full chroma and accurate rounding keep single-pixel
  // lines in their colour.
  return "scale=out_color_matrix=bt709:out_range=tv:flags=accurate_rnd+full_chroma_int,format=yuv444p,"
         "scale=" + size(g.WholeWidth, g.WholeHeight) + ":flags=neighbor,format=yuv444p,"
         "scale=" + size(g.OutWidth, g.OutHeight) + ":flags=bicubic+accurate_rnd+full_chroma_int,format=yuv420p,setsar=1";
}

namespace {
// ffmpeg reads "file:" names as plain files: a folder named like an option ("-x") or an address
// ("rtmp://...") stays a folder.
std::string FileName(const std::string& dir, const char* name) { return "file:" + dir + "/" + name; }
std::string Plain(const std::string& dir, const char* name) { return dir + "/" + name; }

const char* const CommonArguments[] = {"-nostdin", "-hide_banner", "-nostats", "-loglevel", "error",
                                       "-progress", "pipe:1",      "-y"};
}  // namespace

std::vector<std::string> EncodeArguments(const std::string& ffmpeg, const VideoRequest& r) {
  const VideoGeometry g = VideoGeometryFor(r.Width, r.Height, r.VideoHeight);
  std::vector<std::string> a = {ffmpeg};
  a.insert(a.end(), std::begin(CommonArguments), std::end(CommonArguments));
  a.insert(a.end(), {"-f", "rawvideo", "-pixel_format", "rgb24", "-video_size",
                     std::to_string(r.Width) + "x" + std::to_string(r.Height), "-framerate", std::to_string(r.Fps),
                     "-i", "pipe:0", "-vf", VideoFilter(g),
                     // Upload quality: sites encode again, so the file keeps detail to spare. The
                     // animation tuning suits flat areas with hard edges.
                     "-c:v", "libx264", "-preset", r.Preset, "-tune", "animation", "-crf", "18", "-pix_fmt",
                     "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                     "-color_range", "tv", "-an", "-f", "mp4", FileName(r.Dir, "show.video.part")});
  return a;
}

std::vector<std::string> MuxArguments(const std::string& ffmpeg, const VideoRequest& r, bool withSound) {
  // Without this capture's sound the file's name says so.
  const char* output = withSound ? "show.mp4.part" : "show-nosound.mp4.part";
  std::vector<std::string> a = {ffmpeg};
  a.insert(a.end(), std::begin(CommonArguments), std::end(CommonArguments));
  a.insert(a.end(), {"-i", FileName(r.Dir, "show.video.part")});
  if (withSound) a.insert(a.end(), {"-i", FileName(r.Dir, "audio.wav")});
  a.insert(a.end(), {"-map", "0:v:0", "-c:v", "copy"});
  if (withSound) {
    a.insert(a.end(), {"-map", "1:a:0", "-c:a", "aac", "-b:a", "256k"});
    // The quickest presets trade quality for time in the sound as well: the fast coder takes
    // a third of the default one's time.
    if (r.Preset == "ultrafast" || r.Preset == "superfast" || r.Preset == "veryfast")
      a.insert(a.end(), {"-aac_coder", "fast"});
  }
  a.insert(a.end(), {"-movflags", "+faststart", "-f", "mp4", FileName(r.Dir, output)});
  return a;
}

namespace {
using Clock = std::chrono::steady_clock;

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

// One ffmpeg run: its process, the pipe its frames go into, the pipe its progress and messages
// come back from.
struct Child {
  pid_t Pid = -1;
  int Input = -1;   // our end of its standard input (-1: none)
  int Report = -1;  // our end of its standard output and error
  std::string Pending;      // a report line not yet complete
  std::string LastMessage;  // the last line that was not a progress figure
  long long Frame = 0;      // frames encoded, as it reports them
  long long OutTimeUs = 0;  // time written, as it reports it
};

struct Encoder {
  bool Running = false;
  VideoRequest Request;
  std::string Ffmpeg;
  Child Process;
  uint64_t Frames = 0;  // frames handed over
  std::vector<uint8_t> Resized;
} encoder;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Starts the program with its standard input from `input` (or /dev/null) and its output and
// errors into a pipe of ours. No shell: the arguments reach it as they are.
bool Spawn(const std::vector<std::string>& args, bool pipeInput, Child& child) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  if (pipeInput && pipe2(in, O_CLOEXEC) != 0) {
    CloseFd(out[0]);
    CloseFd(out[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipeInput) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, pipeSignal;
  sigemptyset(&none);
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
  // A process group of its own: the terminal's Ctrl+C and hang-up reach the show, which then
  // finishes the video, and not ffmpeg, which would cut the video short at once.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  CloseFd(in[0]);
  CloseFd(out[1]);
  if (failed != 0) {
    CloseFd(in[1]);
    CloseFd(out[0]);
    errno = failed;
    return false;
  }
  child = Child{};
  child.Pid = pid;
  child.Input = in[1];
  child.Report = out[0];
  fcntl(child.Report, F_SETFL, O_NONBLOCK);
  if (child.Input >= 0) {
    fcntl(child.Input, F_SETFL, O_NONBLOCK);
    fcntl(child.Input, F_SETPIPE_SZ, 1 << 20);  // a few frames in hand; the default size if refused
  }
  return true;
}

// One line of the report: progress figures are "key=value" with a plain key, the rest are
// ffmpeg's messages.
void ReportLine(Child& c, std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.empty()) return;
  const size_t eq = line.find('=');
  bool figure = eq != std::string::npos && eq > 0;
  for (size_t i = 0; figure && i < eq; ++i) figure = (line[i] >= 'a' && line[i] <= 'z') || line[i] == '_' ||
                                                     (line[i] >= '0' && line[i] <= '9');
  if (!figure) {
    c.LastMessage = line.substr(0, 160);
    return;
  }
  const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
  if (key == "frame") c.Frame = std::atoll(value.c_str());
  else if (key == "out_time_us") c.OutTimeUs = std::atoll(value.c_str());
}

// Reads what the report pipe holds now; closes it at its end.
void DrainReport(Child& c) {
  char buffer[4096];
  while (c.Report >= 0) {
    const ssize_t n = read(c.Report, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;  // nothing more for now
    if (n == 0) {
      if (!c.Pending.empty()) ReportLine(c, c.Pending);
      c.Pending.clear();
      CloseFd(c.Report);
      return;
    }
    c.Pending.append(buffer, size_t(n));
    for (size_t nl; (nl = c.Pending.find('\n')) != std::string::npos;) {
      ReportLine(c, c.Pending.substr(0, nl));
      c.Pending.erase(0, nl + 1);
    }
    if (c.Pending.size() > 4096) c.Pending.clear();  // no line is that long
  }
}

// Writes the bytes into the child's input while reading its report, so that neither side can
// wait on the other. False when the child no longer reads.
bool Feed(Child& c, const uint8_t* data, size_t size) {
  // A write into a pipe that nobody reads raises SIGPIPE: kept from the process, it only turns
  // the write into the error EPIPE.
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  bool ok = true;
  while (size > 0) {
    pollfd fds[2] = {{c.Input, POLLOUT, 0}, {c.Report, POLLIN, 0}};
    if (poll(fds, c.Report >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (c.Report >= 0 && fds[1].revents) DrainReport(c);
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
      ok = false;
      break;
    }
    if (!(fds[0].revents & POLLOUT)) continue;
    const ssize_t n = write(c.Input, data, size);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      ok = false;
      break;
    }
    data += n;
    size -= size_t(n);
  }
  timespec zero{};
  if (!ok) sigtimedwait(&pipeSignal, nullptr, &zero);  // the one raised, if any
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

// Waits for the child to end; figures go to the progress line until its report closes. Returns
// its exit status as waitpid gives it.
template <typename Show>
int Wait(Child& c, Show show) {
  CloseFd(c.Input);
  while (c.Report >= 0) {
    pollfd fd{c.Report, POLLIN, 0};
    const int n = poll(&fd, 1, 250);
    if (n < 0 && errno != EINTR) break;
    if (n > 0) DrainReport(c);
    show();
  }
  CloseFd(c.Report);
  int status = 0;
  while (waitpid(c.Pid, &status, 0) < 0 && errno == EINTR) {
  }
  c.Pid = -1;
  return status;
}

std::string ExitText(int status) {
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "exit code " + std::to_string(WEXITSTATUS(status));
}
bool Succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// What the capture has on the disk besides the video, for the line of a failure: only files
// that stand complete.
std::string KeptText(bool sound) {
  const bool frames = encoder.Request.FramesToo && encoder.Frames > 0;
  if (frames && sound) return "; the frames and audio.wav are kept";
  if (frames) return "; the frames are kept";
  if (sound) return "; audio.wav is kept";
  return "";
}

void RemoveParts() {
  for (const char* name : {"show.video.part", "show.mp4.part", "show-nosound.mp4.part"})
    std::remove(Plain(encoder.Request.Dir, name).c_str());
}

std::string Why(int status) {
  std::string why = ExitText(status);
  if (!encoder.Process.LastMessage.empty()) why += ": " + encoder.Process.LastMessage;
  return why;
}

// No video: one line with the reason, the parts gone, the exit code raised.
void NoVideo(const std::string& reason, bool sound) {
  ProgressNote("capture: " + reason + ", so there is no " + encoder.Request.Dir + "/show.mp4" + KeptText(sound));
  RemoveParts();
  RaiseExitCode(2);
  encoder.Running = false;
}

// ffmpeg gave up while encoding the frames: what it wrote is no whole file.
void Fail(const std::string& step, int status, bool sound) {
  NoVideo("ffmpeg failed while " + step + " (" + Why(status) + ")", sound);
}

void StopAfterFailedFeed() {
  CloseFd(encoder.Process.Input);
  const int status = Wait(encoder.Process, [] {});
  Fail("encoding the frames", status, false);
}

// Speed and time left of a step from how far it is after so many seconds.
EncodeFigures Figures(const char* step, double doneSeconds, double totalSeconds, double startSeconds,
                      Clock::time_point since) {
  EncodeFigures f;
  f.Step = step;
  f.Done = totalSeconds > 0 ? std::min(1.0, doneSeconds / totalSeconds) : -1;
  const double work = std::chrono::duration<double>(Clock::now() - since).count();
  if (work > 0.2 && doneSeconds > startSeconds) {
    f.Speed = (doneSeconds - startSeconds) / work;
    f.SecondsLeft = std::max(0.0, totalSeconds - doneSeconds) / f.Speed;
  }
  return f;
}
}  // namespace

void VideoStart(const VideoRequest& r) {
  VideoFinish(false);  // a capture into another folder before: its video is finished first
  encoder = Encoder{};
  encoder.Request = r;
  encoder.Ffmpeg = FindOnPath("ffmpeg");
  if (encoder.Ffmpeg.empty()) {
    ProgressNote("capture: ffmpeg is not on the path, so there will be no " + r.Dir +
                 "/show.mp4; the capture goes on without it");
    RaiseExitCode(2);
    return;
  }
  if (!Spawn(EncodeArguments(encoder.Ffmpeg, r), true, encoder.Process)) {
    ProgressNote("capture: cannot start " + encoder.Ffmpeg + " (" + std::strerror(errno) + "), so there will be no " +
                 r.Dir + "/show.mp4; the capture goes on without it");
    RaiseExitCode(2);
    return;
  }
  encoder.Running = true;
}

bool VideoRunning() { return encoder.Running; }

void VideoFrame(const DecodedPicture& picture) {
  if (!encoder.Running) return;
  const int w = encoder.Request.Width, h = encoder.Request.Height;
  const uint8_t* rgb = picture.Rgb.data();
  if (picture.Width != w || picture.Height != h) {
    // The display changed its size: the first frame's size holds for the whole video.
    encoder.Resized.assign(size_t(w) * h * 3, 0);
    if (picture.Width > 0 && picture.Height > 0 && picture.Rgb.size() >= size_t(picture.Width) * picture.Height * 3) {
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = rgb + size_t(y * picture.Height / h) * picture.Width * 3;
        uint8_t* to = encoder.Resized.data() + size_t(y) * w * 3;
        for (int x = 0; x < w; ++x) std::memcpy(to + size_t(x) * 3, row + size_t(x * picture.Width / w) * 3, 3);
      }
    }
    rgb = encoder.Resized.data();
  }
  if (!Feed(encoder.Process, rgb, size_t(w) * h * 3)) {
    StopAfterFailedFeed();
    return;
  }
  ++encoder.Frames;
}

void VideoFinish(bool sound) {
  if (!encoder.Running) return;
  const VideoRequest& r = encoder.Request;
  const double fps = r.Fps ? r.Fps : 60;
  const double total = double(encoder.Frames) / fps;
  // A signal now lets the video be finished first.
  auto noticeStop = [] {
    CaptureStopNoticed("while the video is finished: it is finished first (a second signal ends it at once)");
  };

  // What the encoder still holds: the frames piped but not yet written.
  Child& c = encoder.Process;
  const double encodedAtStart = double(c.Frame) / fps;
  Clock::time_point since = Clock::now();
  int status = Wait(c, [&] {
    noticeStop();
    ProgressEncoding(Figures("show.mp4", double(c.Frame) / fps, total, encodedAtStart, since));
  });
  if (!Succeeded(status)) return Fail("encoding the frames", status, sound);

  // The sound goes in: only this capture's, which the sound system has just finished. Without it
  // the file is named show-nosound.mp4.
  const char* name = sound ? "show.mp4" : "show-nosound.mp4";
  const std::string part = Plain(r.Dir, name) + ".part", done = Plain(r.Dir, name);
  const std::string step = sound ? "putting in the sound" : "finishing the file";
  std::string failure;
  if (!Spawn(MuxArguments(encoder.Ffmpeg, r, sound), false, c)) {
    failure = "cannot start " + encoder.Ffmpeg + " for " + step + " (" + std::strerror(errno) + ")";
  } else {
    since = Clock::now();
    status = Wait(c, [&] {
      noticeStop();
      ProgressEncoding(Figures(sound ? "show.mp4 + sound" : name, double(c.OutTimeUs) / 1e6, total, 0, since));
    });
    if (!Succeeded(status))
      failure = "ffmpeg failed while " + step + " (" + Why(status) + ")";
    else if (std::rename(part.c_str(), done.c_str()) != 0)
      failure = "cannot rename " + part + " to " + name + " (" + std::strerror(errno) + ")";
  }
  const VideoGeometry g = VideoGeometryFor(r.Width, r.Height, r.VideoHeight);
  const std::string figures = ", " + std::to_string(g.OutWidth) + " x " + std::to_string(g.OutHeight) + " at " +
                              std::to_string(r.Fps) + " fps, " + ClockText(total);
  const std::string nosound = Plain(r.Dir, "show-nosound.mp4");
  if (!failure.empty()) {
    // The encoded video is whole: it is kept without its sound, which needs no more room.
    std::remove(part.c_str());
    if (std::rename(Plain(r.Dir, "show.video.part").c_str(), nosound.c_str()) != 0) return NoVideo(failure, sound);
    RemoveParts();
    RaiseExitCode(2);
    encoder.Running = false;
    ProgressNote("capture: " + failure + ", so there is no " + r.Dir +
                 "/show.mp4; kept the video without its sound as " + nosound + figures + KeptText(sound));
    return;
  }
  RemoveParts();
  encoder.Running = false;
  if (sound) {
    ProgressNote("capture: wrote " + done + figures + " with sound");
    return;
  }
  RaiseExitCode(2);  // the sound was asked for
  ProgressNote("capture: there is no audio.wav of this capture, so there is no " + r.Dir +
               "/show.mp4; wrote the video without sound as " + done + figures + KeptText(false));
}
