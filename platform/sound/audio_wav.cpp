// platform/sound/audio_wav.cpp: writing PCM WAV files: the RIFF header, the sample data, the sizes at the end.
#include "platform/sound/audio_wav.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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
  file_ = std::fopen((path_ + ".part").c_str(), "wb");
  if (!file_) return false;
  WriteHeader();
  return true;
}

void WavWriter::WriteHeader() {
  uint8_t h[HeaderBytes];
  uint32_t data = uint32_t(std::min(dataBytes_, MaxDataBytes));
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
  if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
}

void WavWriter::Write(const void* data, size_t bytes) {
  if (!file_ || failed_ || bytes == 0) return;
  if (std::fwrite(data, 1, bytes, file_) != bytes) {
    failed_ = told_ = true;
    std::fprintf(stderr, "[Sound]: cannot write %s.part (%s), so there will be no %s\n", path_.c_str(),
                 std::strerror(errno), path_.c_str());
    return;
  }
  dataBytes_ += bytes;
}

bool WavWriter::Finish() {
  if (!file_) return false;
  if (!failed_ && (dataBytes_ & 1) && std::fputc(0, file_) == EOF) failed_ = true;
  if (!failed_ && std::fseek(file_, 0, SEEK_SET) == 0) WriteHeader();
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  std::string part = path_ + ".part";
  if (failed_) {
    // One line says so: the one of the failed write, or this one when the end failed.
    std::remove(part.c_str());
    if (!told_)
      std::fprintf(stderr, "[Sound]: cannot finish %s.part, so there is no %s\n", path_.c_str(), path_.c_str());
    return false;
  }
  if (std::rename(part.c_str(), path_.c_str()) != 0) {
    std::fprintf(stderr, "[Sound]: cannot rename %s to %s\n", part.c_str(), path_.c_str());
    return false;
  }
  return true;
}
