// platform/sound/audio_wav.cpp: writing PCM WAV files: the RIFF header, the sample data, the sizes at the end.
#include "platform/sound/audio_wav.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/pc/output.h"

namespace {
void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}
constexpr size_t HeaderBytes = 44;
constexpr uint64_t MaxDataBytes = 0xFFFFFFFFull - HeaderBytes;
}  // namespace

bool WavWriter::Open(const std::string& path, uint32_t rate, uint16_t channels, uint16_t bits) {
  Finish();
  path_ = path;
  rate_ = rate;
  channels_ = channels;
  bits_ = bits;
  dataBytes_ = 0;
  failed_ = told_ = false;
  if (!out_.Open(path)) return false;
  WriteHeader();
  return true;
}

void WavWriter::WriteHeader() {
  uint8_t h[HeaderBytes];
  // A stream that cannot be rewound says it runs on: readers take the samples up to its end.
  uint32_t data = out_.Seekable() ? uint32_t(std::min(dataBytes_, MaxDataBytes)) : uint32_t(MaxDataBytes);
  uint16_t block = uint16_t(channels_ * (bits_ / 8));
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, uint32_t(HeaderBytes - 8 + data + (data & 1)));  // an odd data chunk is padded
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, channels_);
  Put32(h + 24, rate_);
  Put32(h + 28, rate_ * block);
  Put16(h + 32, block);
  Put16(h + 34, bits_);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data);
  if (std::fwrite(h, 1, sizeof h, out_.File()) != sizeof h) {
    failed_ = true;
    out_.Failed(errno);
  }
}

void WavWriter::SayWriteFailed() {
  told_ = true;
  WriteNote("[Sound]: cannot write " + out_.Writing() + " (" + out_.Error() + "), so there will be no " + path_);
}

void WavWriter::Write(const void* data, size_t bytes) {
  if (!out_.File() || failed_ || bytes == 0) return;
  if (std::fwrite(data, 1, bytes, out_.File()) != bytes) {
    failed_ = true;
    out_.Failed(errno);
    if (sayAtOnce_) SayWriteFailed();
    return;
  }
  dataBytes_ += bytes;
}

bool WavWriter::Finish() {
  if (!out_.File()) return false;
  std::FILE* file = out_.File();
  if (out_.Seekable()) {
    if (!failed_ && (dataBytes_ & 1) && std::fputc(0, file) == EOF) failed_ = true;
    if (!failed_ && std::fflush(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0) WriteHeader();
  }
  if (!failed_ && std::fflush(file) != 0) failed_ = true;
  if (failed_) out_.Failed(errno);
  const std::string writing = out_.Writing();
  const bool whole = out_.Finish();
  if (whole) return true;
  // One line says so: the one of the failed write, or this one when the end failed.
  if (!told_) {
    if (failed_) {
      WriteNote("[Sound]: cannot write " + writing + " (" + out_.Error() + "), so there is no " + path_);
    }
    else WriteNote("[Sound]: cannot finish " + writing + " (" + out_.Error() + "), so there is no " + path_);
  }
  told_ = true;
  return false;
}
