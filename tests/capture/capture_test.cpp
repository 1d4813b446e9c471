// tests/capture/capture_test.cpp: whole captures with the video: its size, length, sound and pictures, the frames beside it, a missing or failing ffmpeg, the progress line.
//
// The encodes use the fastest preset and a low frame rate, so the suite stays cheap; the
// quality settings are the same as by default.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/capture/capture_support.h"
#include "tests/platform_video/video_support.h"
#include "tests/show/run_show.h"
#include "tests/support/support.h"

namespace {
double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}
}  // namespace

// The whole show at 1 frame a second: the video at 1440 × 1080 with its sound, as long as the
// show, its pictures those of the PNG frames; a second capture without the video writes the
// same frames and sound byte for byte.
TEST(Video, TheWholeShowAtUploadSizeWithItsSoundAndPictures) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  TempDir a, b;
  const ShowRun run = RunShow({}, "fps=1 video preset=ultrafast capture=" + a.Path());
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_FALSE(run.HalfWritten);
  EXPECT_LE(Lines(run.Errors), 3u) << run.Errors;  // standard error is a file here: a few plain lines
  EXPECT_EQ(run.Errors.find('\r'), std::string::npos);
  EXPECT_NE(run.Errors.find("capture: wrote " + a.Path() + "/show.mp4, 1440 x 1080 at 1 fps"), std::string::npos)
      << run.Errors;

  const std::vector<std::string> frames = FilesIn(a / "frames");
  ASSERT_GT(frames.size(), 100u);  // about 118 s of show
  EXPECT_EQ(frames.size(), run.Trace.size());
  const double length = double(frames.size());
  auto video = Probe(a / "show.mp4", "v", "codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames,duration");
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["width"], "1440");
  EXPECT_EQ(video["height"], "1080");
  EXPECT_EQ(video["pix_fmt"], "yuv420p");
  EXPECT_EQ(video["r_frame_rate"], "1/1");
  EXPECT_EQ(video["nb_read_frames"], std::to_string(frames.size()));
  EXPECT_NEAR(std::atof(video["duration"].c_str()), length, 0.01);
  auto sound = Probe(a / "show.mp4", "a", "codec_name,bit_rate,duration");
  EXPECT_EQ(sound["codec_name"], "aac");
  EXPECT_GE(std::atoi(sound["bit_rate"].c_str()), 192000);
  EXPECT_NEAR(std::atof(sound["duration"].c_str()), length, 0.1);

  // Four moments across the show, scaled back to the display's size as a player would decode them.
  const size_t n = frames.size();
  const size_t at[4] = {n / 5, 2 * n / 5, 3 * n / 5, 4 * n / 5};
  std::ostringstream select;
  for (size_t i = 0; i < 4; ++i) select << (i ? "+" : "") << "eq(n\\," << at[i] << ")";
  const std::string pictures =
      RunCommand("ffmpeg -v error -nostdin -i '" + a / "show.mp4" + "' -vf \"select='" + select.str() +
                 "',scale=320:200:flags=area+accurate_rnd+full_chroma_int\" -vsync passthrough -f rawvideo "
                 "-pix_fmt rgb24 -");
  const size_t frameBytes = 320 * 200 * 3;
  ASSERT_EQ(pictures.size(), 4 * frameBytes);
  for (size_t i = 0; i < 4; ++i) {
    const DecodedPicture png = ReadPng(a / ("frames/" + frames[at[i]]));
    ASSERT_EQ(png.Rgb.size(), frameBytes) << frames[at[i]];
    const double psnr = Psnr(reinterpret_cast<const uint8_t*>(pictures.data()) + i * frameBytes, png.Rgb.data(),
                             frameBytes);
    EXPECT_GE(psnr, 32.0) << frames[at[i]];
  }

  const ShowRun again = RunShow({}, "fps=1 capture=" + b.Path());
  ASSERT_EQ(again.ExitCode, 0) << again.Errors;
  ASSERT_EQ(FilesIn(b / "frames"), frames);
  for (const std::string& name : frames)
    ASSERT_EQ(ReadFileBytes(a / ("frames/" + name)), ReadFileBytes(b / ("frames/" + name))) << name;
  EXPECT_EQ(ReadFileBytes(a / "audio.wav"), ReadFileBytes(b / "audio.wav"));
}

// noframes video: not one picture on the disk, the video and the sound; the largest size.
TEST(Video, NoFramesWritesOnlyTheVideoAndTheSound) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  TempDir dir;
  const ShowRun run = RunShow({}, "noframes video=2160 preset=ultrafast keys=esc@frame:12 capture=" + dir.Path());
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"audio.wav", "show.mp4"}));
  auto video = Probe(dir / "show.mp4", "v", "width,height,nb_read_frames");
  EXPECT_EQ(video["width"], "2880");
  EXPECT_EQ(video["height"], "2160");
  EXPECT_EQ(video["nb_read_frames"], "12");
}

// Without a working ffmpeg the capture goes on: one line says why, the frames and audio.wav
// are whole, nothing half-written is left, and the exit code says the video is missing.
TEST(Video, AMissingOrFailingFfmpegLeavesTheFramesAndTheSoundWhole) {
  TempDir tools;
  WriteFileBytes(tools / "ffmpeg",
                 "#!/bin/sh\n/usr/bin/head -c 300000 > /dev/null\necho 'Conversion failed!' >&2\nexit 1\n");
  std::filesystem::permissions(tools / "ffmpeg", std::filesystem::perms::owner_all);
  TempDir empty;
  struct Case {
    const char* what;
    std::string path;
    const char* says;
  };
  const Case cases[] = {{"missing", empty.Path(), "capture: ffmpeg is not on the path"},
                        {"failing", tools.Path(), "capture: ffmpeg failed while encoding the frames (exit code 1: "
                                                  "Conversion failed!)"}};
  for (const Case& c : cases) {
    TempDir dir;
    ShowRun run;
    {
      ScopedEnv path("PATH", c.path.c_str());
      run = RunShow({}, "video keys=esc@frame:30 capture=" + dir.Path());
    }
    EXPECT_EQ(run.ExitCode, 2) << c.what;
    EXPECT_EQ(Lines(run.Errors), 1u) << c.what << ": " << run.Errors;
    EXPECT_EQ(run.Errors.rfind(c.says, 0), 0u) << c.what << ": " << run.Errors;
    EXPECT_FALSE(run.HalfWritten) << c.what;
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"audio.wav", "frames"})) << c.what;
    const std::vector<std::string> frames = FilesIn(dir / "frames");
    ASSERT_EQ(frames.size(), 30u) << c.what;
    for (const std::string& name : frames) EXPECT_EQ(ReadPng(dir / ("frames/" + name)).Width, 320) << name;
    const WavSizes wav = ReadWavSizes(dir / "audio.wav");
    EXPECT_EQ(wav.Declared, wav.Held) << c.what;
    EXPECT_EQ(wav.Held, size_t(30) * wav.Rate / 60 * wav.BlockAlign) << c.what;
  }
}

// On a terminal (a pseudo-terminal of script) standard error shows the line in place, for the
// capture and then the encoding; standard output keeps its dots and farewell as they are.
TEST(Progress, ALineOnATerminalAndAFewPlainLinesInAFile) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script";
  TempDir dir;
  const std::string words = "monitor=headless video=480 preset=ultrafast keys=esc@frame:90 capture=" + dir / "cap";
  const std::string dataParent = std::filesystem::path(CORVID_DATA_DIR).parent_path().string();
  int status = 0;
  const std::string typescript = RunCommand("cd '" + dataParent + "' && script -q -e -c \"CORVID_HOST='" + words +
                                                "' " + CORVID_DEMO_BINARY + "\" /dev/null",
                                            &status);
  ASSERT_EQ(status, 0) << typescript;
  for (const char* part : {"\rcapture  pos ", " frames ", "x real time", " left", "took ", "\rencode   show.mp4 ",
                           "capture: wrote "})
    EXPECT_NE(typescript.find(part), std::string::npos) << part << " in:\n" << typescript;
  size_t widest = 0;
  std::istringstream pieces(typescript);
  for (std::string piece; std::getline(pieces, piece, '\r');) {
    if (piece.rfind("capture  ", 0) == 0 || piece.rfind("encode   ", 0) == 0)
      widest = std::max(widest, piece.find('\n') == std::string::npos ? piece.size() : piece.find('\n'));
  }
  EXPECT_LE(widest, 80u);

  // Standard output as in a capture without the video and without a terminal: each of its
  // lines stands whole, in order, between the progress lines.
  const ShowRun plain = RunShow({}, "noframes keys=esc@frame:90");
  std::vector<std::string> terminalLines;
  std::string text = typescript;
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) {
    terminalLines.push_back(text.substr(0, at));
    text.erase(0, at + 2);
  }
  std::istringstream want(plain.Output);
  size_t next = 0;
  for (std::string line; std::getline(want, line);) {
    while (next < terminalLines.size() && terminalLines[next] != line) ++next;
    EXPECT_LT(next, terminalLines.size()) << "'" << line << "' is not a whole line in:\n" << typescript;
  }

  // The same capture with standard error in a file: no line drawn in place.
  TempDir other;
  const ShowRun toFile = RunShow({}, "video=480 preset=ultrafast keys=esc@frame:90 capture=" + other.Path());
  EXPECT_EQ(toFile.Output, plain.Output);
  EXPECT_LE(Lines(toFile.Errors), 3u) << toFile.Errors;
  EXPECT_EQ(toFile.Errors.find('\r'), std::string::npos) << toFile.Errors;
}
