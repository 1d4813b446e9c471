// platform/sound/audio_wav.h: a PCM WAV file written as NAME.part and renamed to NAME once its sizes are known.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() { Finish(); }

  // Creates NAME.part with a header whose sizes are filled in by Finish. False when the file
  // cannot be created.
  bool Open(const std::string& path, uint32_t rate, uint16_t channels, uint16_t bits);
  // Appends sample bytes. A failed write gives one line on standard error; the file is then
  // dropped at Finish rather than left half-written (a failure at the end gives its own line).
  void Write(const void* data, size_t bytes);
  // Writes the sizes into the header, closes and renames the file. True when the file now stands
  // complete under its name; false when it could not be written or renamed, or nothing was open.
  // Safe to call again.
  bool Finish();
  bool IsOpen() const { return file_ != nullptr; }
  uint64_t DataBytes() const { return dataBytes_; }

 private:
  void WriteHeader();
  std::FILE* file_ = nullptr;
  std::string path_;
  uint32_t rate_ = 0;
  uint16_t channels_ = 0;
  uint16_t bits_ = 0;
  uint64_t dataBytes_ = 0;
  bool failed_ = false;
  bool told_ = false;  // the line of a failed write has been written
};
