// tests/capture/capture_support.h: what the capture tests read back: the files of a folder, ffprobe's figures, a WAV file's sizes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

bool HaveFfmpeg();
// ffprobe's entries of the first stream of a kind ("v" or "a") of a file; empty when there is none.
std::map<std::string, std::string> Probe(const std::string& file, const char* kind, const char* entries);
// The names in a folder, sorted.
std::vector<std::string> FilesIn(const std::string& dir);
size_t Lines(const std::string& text);
// How often `part` stands in the text.
size_t Count(const std::string& text, const std::string& part);

// A PCM WAV file's data bytes as its header gives them, and as the file holds them.
struct WavSizes {
  uint32_t Rate = 0, BlockAlign = 0, Declared = 0;
  size_t Held = 0;
};
WavSizes ReadWavSizes(const std::string& path);
// The sample frames and the rate that Python's wave module reads from a file (-1 when it cannot).
struct WaveRead {
  long long Frames = -1, Rate = -1;
};
WaveRead ReadWithPythonWave(const std::string& path);

// Waits until `done` holds, at most `seconds`; false at the deadline.
bool WaitUntil(const std::function<bool()>& done, double seconds);

// "000001.png" and so on.
std::string FrameName(size_t n);
// What a capture that ended in order holds: frames 1 to n, audio.wav of exactly n frames as
// Python's wave reads it, show.mp4 of n frames with a sound track as long, nothing else.
void ExpectAWholeShortCapture(const std::string& dir, unsigned fps, const std::string& what);
