// platform/sound/audio_wav.h: a PCM WAV file written as NAME.part and renamed to NAME once its sizes are known; a device or FIFO written in place.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/pc/output.h"

class WavWriter {
 public:
  // The line of a failed write is said at once (`sayAtOnce`, for a writer on the drawing thread),
  // or at Finish (for one that the clock thread writes).
  explicit WavWriter(bool sayAtOnce = true) : sayAtOnce_(sayAtOnce) {}
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() { Finish(); }

  // Creates NAME.part with a header whose sizes are filled in by Finish; a device node or FIFO
  // under the name gets the file in place, its sizes those of an endless stream. False when the
  // file cannot be created: Writing() and Error() then name it and say why (a folder is refused).
  bool Open(const std::string& path, uint32_t rate, uint16_t channels, uint16_t bits);
  // Appends sample bytes. A failed write gives one line on standard error; the file is then
  // dropped at Finish rather than left half-written (a failure at the end gives its own line).
  void Write(const void* data, size_t bytes);
  // Writes the sizes into the header, closes and renames the file. True when the file now stands
  // complete under its name; false when it could not be written or renamed, or nothing was open.
  // Safe to call again.
  bool Finish();
  bool IsOpen() const { return out_.File() != nullptr; }
  uint64_t DataBytes() const { return dataBytes_; }
  const std::string& Writing() const { return out_.Writing(); }
  const std::string& Error() const { return out_.Error(); }

 private:
  void WriteHeader();
  void SayWriteFailed();
  OutputFile out_;
  std::string path_;
  uint32_t rate_ = 0;
  uint16_t channels_ = 0;
  uint16_t bits_ = 0;
  uint64_t dataBytes_ = 0;
  bool sayAtOnce_ = true;
  bool failed_ = false;
  bool told_ = false;  // the line of a failed write has been written
};
