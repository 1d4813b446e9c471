// platform/monitor/capture_video.cpp: the capture's video: ffmpeg's command lines, frames through its pipe, its progress read back, the sound muxed in, the outcome's line.
#include "platform/monitor/capture_video.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/monitor/capture_progress.h"
#include "platform/monitor/capture_stop.h"
#include "platform/monitor/child_process.h"
#include "platform/pc/output.h"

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

// One ffmpeg run (platform/monitor/child_process.h) and what it reports back: progress figures
// and its messages.
struct Child : ChildProcess {
  std::string LastMessage;  // the last line that was not a progress figure
  long long Frame = 0;      // frames encoded, as it reports them
  long long OutTimeUs = 0;  // time written, as it reports it
};

// After a signal, a frame already on its way may take this long to go in (a stuck encoder is
// given up after ChildStuckAfter, 10 s).
constexpr auto StopGrace = std::chrono::seconds(1);

struct Encoder {
  bool Running = false;
  VideoRequest Request;
  std::string Ffmpeg;
  Child Process;
  uint64_t Frames = 0;  // frames handed over
  std::string Failure;  // why the video stopped during the capture; said once the capture is over
  std::vector<uint8_t> Resized;
} encoder;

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

// Starts ffmpeg, which the capture's stop then knows by its process group: the terminal's Ctrl+C
// and hang-up reach the show, which finishes the video, and not ffmpeg, which would cut it short.
bool Spawn(const std::vector<std::string>& args, bool pipeInput, Child& c) {
  if (!StartChild(args, pipeInput, [&c](std::string line) { ReportLine(c, std::move(line)); }, c)) return false;
  c.LastMessage.clear();
  c.Frame = c.OutTimeUs = 0;
  CaptureStopWatchEncoder(c.Pid);
  return true;
}

// A frame into ffmpeg: given up when it no longer reads, is stuck, or after a signal does not
// take the frame within StopGrace.
Fed Feed(Child& c, const uint8_t* data, size_t size) { return FeedChild(c, data, size, CaptureStopRequested, StopGrace); }

// Waits for ffmpeg to end (figures go to the progress line meanwhile); a stuck one is ended.
int Wait(Child& c, const std::function<void()>& show, bool& stuck) {
  const int status = WaitForChild(c, show, stuck);
  CaptureStopWatchEncoder(0);
  return status;
}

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

// What went wrong in a step: ffmpeg's own failure, or the stuck ffmpeg that was ended.
std::string StepFailure(const std::string& step, int status, bool stuck) {
  if (stuck) return "ffmpeg did nothing for 10 s while " + step + " and was ended";
  return "ffmpeg failed while " + step + " (" + Why(status) + ")";
}

// ffmpeg gave up while encoding the frames: what it wrote is no whole file.
void Fail(const std::string& step, int status, bool stuck, bool sound) {
  NoVideo(StepFailure(step, status, stuck), sound);
}

// Ends an ffmpeg given up on, with its group, and closes our ends of its pipes.
void Abandon(Child& c) {
  AbandonChild(c);
  CaptureStopWatchEncoder(0);
}

// The frames no longer go into a video. The capture goes on; its end says why there is no video,
// once it knows which of its files stand complete.
void StopAfterFailedFeed(Fed fed) {
  Child& c = encoder.Process;
  const std::string at = " at frame " + std::to_string(encoder.Frames + 1);
  if (fed == Fed::Gone) {
    bool stuck = false;
    const int status = Wait(c, [] {}, stuck);
    encoder.Failure = StepFailure("encoding the frames", status, stuck) + at;
  } else {
    Abandon(c);
    encoder.Failure = fed == Fed::Stopped ? "ffmpeg took no frame for 1 s after the signal and was ended" + at
                                          : "ffmpeg did nothing for 10 s while encoding the frames and was ended" + at;
  }
  RemoveParts();
  encoder.Running = false;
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
  const Fed fed = Feed(encoder.Process, rgb, size_t(w) * h * 3);
  if (fed != Fed::Whole) return StopAfterFailedFeed(fed);
  ++encoder.Frames;
}

void VideoFinish(bool sound) {
  if (!encoder.Failure.empty()) {
    NoVideo(encoder.Failure, sound);
    encoder.Failure.clear();
  }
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
  bool stuck = false;
  int status = Wait(
      c,
      [&] {
        noticeStop();
        ProgressEncoding(Figures("show.mp4", double(c.Frame) / fps, total, encodedAtStart, since));
      },
      stuck);
  if (stuck || !Succeeded(status)) return Fail("encoding the frames", status, stuck, sound);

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
    status = Wait(
        c,
        [&] {
          noticeStop();
          ProgressEncoding(Figures(sound ? "show.mp4 + sound" : name, double(c.OutTimeUs) / 1e6, total, 0, since));
        },
        stuck);
    std::string error;
    if (stuck || !Succeeded(status))
      failure = StepFailure(step, status, stuck);
    else if (!PlaceFinishedFile(part, done, error))
      failure = "cannot write " + done + " (" + error + ")";
  }
  const VideoGeometry g = VideoGeometryFor(r.Width, r.Height, r.VideoHeight);
  const std::string figures = ", " + std::to_string(g.OutWidth) + " x " + std::to_string(g.OutHeight) + " at " +
                              std::to_string(r.Fps) + " fps, " + ClockText(total);
  const std::string nosound = Plain(r.Dir, "show-nosound.mp4");
  if (!failure.empty()) {
    // The encoded video is whole: it is kept without its sound, which needs no more room.
    std::remove(part.c_str());
    std::string error;
    if (!PlaceFinishedFile(Plain(r.Dir, "show.video.part"), nosound, error)) return NoVideo(failure, sound);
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
