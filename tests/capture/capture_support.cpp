// tests/capture/capture_support.cpp: reading back a capture's files through ffprobe, Python's wave module and the bytes themselves.
#include "tests/capture/capture_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdio>

// Reads a finished capture back by independent means, so the tests need not trust the program's
// own account of it. Shell commands run ffprobe and Python, whose printed text is parsed into maps
// and small structs, while folder listings and the WAV header are read directly.
// ExpectAWholeShortCapture combines these readers to check that frames, sound and video agree on
// one frame count.
bool HaveFfmpeg() { return std::system("command -v ffmpeg > /dev/null 2>&1 && command -v ffprobe > /dev/null 2>&1") == 0; }

std::map<std::string, std::string> Probe(const std::string& file, const char* kind, const char* entries) {
  // -count_frames makes ffprobe decode the stream, which is what fills in nb_read_frames; nw=1
  // drops the section wrappers and leaves plain key=value lines.
  std::istringstream out(RunCommand(std::string("ffprobe -v error -count_frames -select_streams ") + kind +
                                    ":0 -show_entries stream=" + entries + " -of default=nw=1 '" + file + "'"));
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(out, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // Stepping on by one character counts overlapping matches too: "aa" stands twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

WavSizes ReadWavSizes(const std::string& path) {
  const std::string b = ReadFileBytes(path);
  WavSizes w;
  // The fixed offsets below need the plain 44-byte header, with the data chunk right after a
  // 16-byte format chunk; a shorter file leaves all sizes 0.
  if (b.size() < 44) return w;
  // Little-endian; the uint8_t casts keep bytes from 0x80 up from being sign-extended.
  auto u32 = [&](size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
                                     uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24; };
  w.Rate = u32(24);
  w.BlockAlign = uint32_t(uint8_t(b[32])) | uint32_t(uint8_t(b[33])) << 8;
  w.Declared = u32(40);
  w.Held = b.size() - 44;
  return w;
}
WaveRead ReadWithPythonWave(const std::string& path) {
  // readframes, not only the header's count: the samples must be there.
  const std::string out = RunCommand("python3 -c 'import sys, wave\nw = wave.open(sys.argv[1])\n"
                                     "n = len(w.readframes(w.getnframes())) // (w.getsampwidth() * w.getnchannels())\n"
                                     "print(n, w.getframerate())' '" + path + "' 2>&1");
  WaveRead r;
  std::istringstream in(out);
  // A failed extraction stores 0, so both fields are set back to -1; a Python traceback ends up
  // here.
  if (!(in >> r.Frames >> r.Rate)) r = WaveRead{};
  return r;
}

bool WaitUntil(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    // Tested only after done() has failed, so the condition is tried at least once, even with zero
    // seconds.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string FrameName(size_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "%06zu.png", n);
  return name;
}

void ExpectAWholeShortCapture(const std::string& dir, unsigned fps, const std::string& what) {
  const std::vector<std::string> frames = FilesIn(dir + "/frames");
  ASSERT_FALSE(frames.empty()) << what;
  const size_t n = frames.size();
  EXPECT_EQ(frames.front(), FrameName(1)) << what;
  // With n names in order, a gap shows here: frames 1, 2 and 4 end in 000004.png, not 000003.png.
  EXPECT_EQ(frames.back(), FrameName(n)) << what;
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"audio.wav", "frames", "show.mp4"})) << what;
  const WaveRead wave = ReadWithPythonWave(dir + "/audio.wav");
  ASSERT_GT(wave.Rate, 0) << what;
  // The rate must divide evenly for the exact count below: 48000 Hz at 30 fps is 1600 samples a
  // frame, so 45 frames need 72000.
  EXPECT_EQ(wave.Rate % fps, 0u) << what;
  EXPECT_EQ(wave.Frames, (long long)(n) * (wave.Rate / fps)) << what << ": " << n << " frames";
  auto video = Probe(dir + "/show.mp4", "v", "nb_read_frames");
  EXPECT_EQ(video["nb_read_frames"], std::to_string(n)) << what;
  auto sound = Probe(dir + "/show.mp4", "a", "codec_name,duration");
  EXPECT_EQ(sound["codec_name"], "aac") << what;
  EXPECT_NEAR(std::atof(sound["duration"].c_str()), double(n) / fps, 0.05) << what;
}

