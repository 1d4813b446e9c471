// tools/musicgen/itmodule.cpp: writes the module header, order list, sample headers, packed patterns and sample data.
#include "tools/musicgen/itmodule.h"

#include <algorithm>
#include <cstring>

namespace {

// Serialises a module held in memory into the bytes of an Impulse Tracker file. WriteItModule lays
// out the header, order list and offset tables, then appends sample headers, packed patterns and
// sample data, noting each block's position in its table. Sample headers are reserved before the
// patterns but filled last, because each needs the position of its data. The Put helpers overwrite
// bytes in place and never grow the buffer, so the space must exist before they are called.
constexpr size_t HeaderSize = 0xC0;
constexpr size_t SampleHeaderSize = 80;

void Put8(std::vector<uint8_t>& out, size_t at, uint32_t v) { out[at] = static_cast<uint8_t>(v); }
// Low byte first: 0x0214 is stored as 14 02.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t field) {
  // zero-padded, always leaving the last byte 0
  const size_t n = std::min(text.size(), field - 1);
  // The padding is not written here: it relies on the field still being zero. A 30-character name
  // in a 26-byte field keeps 25.
  std::memcpy(out.data() + at, text.data(), n);
}

// Keeps up to eight letters and digits, in upper case, and drops the rest: "bass drum 12" becomes
// BASSDRUM.RAW. With the extension that is at most 12 characters, which fits the 13-byte field
// with its final zero.
std::string DosFileName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (out.size() == 8) break;
    if (c >= 'a' && c <= 'z') out += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  }
  return out + ".RAW";
}

}  // namespace

// An entry is a channel byte, a mask if it changed, then the new values in fixed order. The low
// four mask bits announce values that follow; the high four tell the reader to repeat the
// remembered ones.
std::vector<uint8_t> PackPattern(const ItPattern& pattern, bool reuseValues) {
  std::vector<uint8_t> out;
  // What a reader remembers per channel: the last mask and the last explicit values.
  std::vector<int> lastMask(pattern.Channels, -1);
  // No stored byte equals -1, so a channel's first value is written out in full.
  std::vector<int> lastNote(pattern.Channels, -1), lastSample(pattern.Channels, -1), lastVolume(pattern.Channels, -1);
  std::vector<int> lastCommand(pattern.Channels, -1), lastParameter(pattern.Channels, -1);
  for (int row = 0; row < pattern.Rows; ++row) {
    for (int ch = 0; ch < pattern.Channels; ++ch) {
      const ItCell& cell = pattern.At(row, ch);
      if (cell.Empty()) continue;
      uint8_t mask = 0;
      if (cell.Note != 0) mask |= (reuseValues && cell.Note == lastNote[ch]) ? 0x10 : 0x01;
      if (cell.Sample != 0) mask |= (reuseValues && cell.Sample == lastSample[ch]) ? 0x20 : 0x02;
      if (cell.Volume != NoVolume) mask |= (reuseValues && cell.Volume == lastVolume[ch]) ? 0x40 : 0x04;
      if (cell.Command != CmdNone) {
        // Command and parameter share one mask bit, so both must match to be reused.
        const bool same = reuseValues && cell.Command == lastCommand[ch] && cell.Parameter == lastParameter[ch];
        mask |= same ? 0x80 : 0x08;
      }
      // Channels count from 1 because a 0 byte ends the row; the top bit says a mask follows. With
      // reuse on, note 60 alone on channel 0 in three rows gives 81 01 3C, then 81 10, then just
      // 01.
      if (mask == lastMask[ch]) {
        out.push_back(static_cast<uint8_t>(ch + 1));
      } else {
        out.push_back(static_cast<uint8_t>((ch + 1) | 0x80));
        out.push_back(mask);
        lastMask[ch] = mask;
      }
      if (mask & 0x01) out.push_back(lastNote[ch] = cell.Note);
      if (mask & 0x02) out.push_back(lastSample[ch] = cell.Sample);
      if (mask & 0x04) out.push_back(static_cast<uint8_t>(lastVolume[ch] = cell.Volume));
      if (mask & 0x08) {
        out.push_back(lastCommand[ch] = cell.Command);
        out.push_back(lastParameter[ch] = cell.Parameter);
      }
    }
    // Written for empty rows too, since the reader counts rows by these zeros.
    out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> WriteItModule(const ItModule& module) {
  const size_t orderCount = module.Orders.size() + 1;  // with the end marker
  const size_t sampleCount = module.Samples.size();
  const size_t patternCount = module.Patterns.size();
  // Two orders, two samples and one pattern take 192 + 3 + 8 + 4 = 207 bytes here; the rest is
  // appended.
  std::vector<uint8_t> out(HeaderSize + orderCount + 4 * sampleCount + 4 * patternCount, 0);

  std::memcpy(out.data(), "IMPM", 4);
  PutText(out, 0x04, module.Name, 26);
  Put8(out, 0x1E, 4);   // row highlight: a beat of 16 rows
  Put8(out, 0x1F, 16);
  Put16(out, 0x20, static_cast<uint32_t>(orderCount));
  Put16(out, 0x22, 0);
  Put16(out, 0x24, static_cast<uint32_t>(sampleCount));
  Put16(out, 0x26, static_cast<uint32_t>(patternCount));
  Put16(out, 0x28, 0x0214);
  Put16(out, 0x2A, 0x0200);
  Put16(out, 0x2C, 0x01 | 0x08);  // stereo, linear slides; sample mode
  Put16(out, 0x2E, 0);
  Put8(out, 0x30, module.GlobalVolume);
  Put8(out, 0x31, module.MixVolume);
  Put8(out, 0x32, module.Speed);
  Put8(out, 0x33, module.Tempo);
  Put8(out, 0x34, 128);
  for (size_t ch = 0; ch < 64; ++ch) {
    // Adding 128 to the centre pan marks a channel as disabled.
    out[0x40 + ch] = ch < module.ChannelPan.size() ? module.ChannelPan[ch] : 32 + 128;
    out[0x80 + ch] = 64;
  }
  for (size_t i = 0; i < module.Orders.size(); ++i) out[HeaderSize + i] = module.Orders[i];
  out[HeaderSize + orderCount - 1] = 255;
  const size_t sampleTable = HeaderSize + orderCount;
  const size_t patternTable = sampleTable + 4 * sampleCount;

  // Sample headers, then patterns, then the sample data.
  std::vector<size_t> headerAt(sampleCount);
  for (size_t s = 0; s < sampleCount; ++s) {
    headerAt[s] = out.size();
    Put32(out, sampleTable + 4 * s, static_cast<uint32_t>(out.size()));
    out.resize(out.size() + SampleHeaderSize, 0);
  }
  for (size_t p = 0; p < patternCount; ++p) {
    const ItPattern& pattern = module.Patterns[p];
    const std::vector<uint8_t> packed = PackPattern(pattern, module.ReusePackedValues);
    const size_t at = out.size();
    Put32(out, patternTable + 4 * p, static_cast<uint32_t>(at));
    // Eight header bytes: packed length, row count, and four left at zero.
    out.resize(at + 8, 0);
    Put16(out, at, static_cast<uint32_t>(packed.size()));
    Put16(out, at + 2, static_cast<uint32_t>(pattern.Rows));
    out.insert(out.end(), packed.begin(), packed.end());
  }
  for (size_t s = 0; s < sampleCount; ++s) {
    const SynthSample& sample = module.Samples[s];
    const size_t h = headerAt[s];
    std::memcpy(out.data() + h, "IMPS", 4);
    PutText(out, h + 0x04, DosFileName(sample.Name), 13);
    Put8(out, h + 0x11, sample.GlobalVolume);
    // An end not beyond the start means no loop: the flag stays clear and both points are written
    // as 0.
    const bool looped = sample.LoopEnd > sample.LoopBegin;
    Put8(out, h + 0x12, 0x01 | 0x02 | (looped ? 0x10 : 0));
    Put8(out, h + 0x13, 64);
    PutText(out, h + 0x14, sample.Name, 26);
    Put8(out, h + 0x2E, 0x01);  // signed
    Put8(out, h + 0x2F, 0);     // no default pan: the channel's pan holds
    // Counted in 16-bit values, not bytes: 100 values occupy 200 bytes of data.
    Put32(out, h + 0x30, static_cast<uint32_t>(sample.Data.size()));
    Put32(out, h + 0x34, looped ? sample.LoopBegin : 0);
    Put32(out, h + 0x38, looped ? sample.LoopEnd : 0);
    Put32(out, h + 0x3C, sample.C5Speed);
    // Must come before the loop below, while the buffer's end is still where this sample's data
    // starts.
    Put32(out, h + 0x48, static_cast<uint32_t>(out.size()));
    for (int16_t v : sample.Data) {
      const uint16_t u = static_cast<uint16_t>(v);
      out.push_back(static_cast<uint8_t>(u));
      out.push_back(static_cast<uint8_t>(u >> 8));
    }
  }
  return out;
}
