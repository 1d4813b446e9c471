// tools/musicgen/corpus.cpp: builds the seed corpus from a tiny module and damaged copies of it.
#include "tools/musicgen/corpus.h"

#include "tools/musicgen/itmodule.h"

namespace {

SynthSample TinySample(bool looped) {
  SynthSample s;
  s.Name = "square";
  s.C5Speed = TonalRate;
  for (uint32_t i = 0; i < 4 * TonalPeriod; ++i) s.Data.push_back(i % TonalPeriod < TonalPeriod / 2 ? 8000 : -8000);
  if (looped) {
    s.LoopBegin = TonalPeriod;
    s.LoopEnd = 4 * TonalPeriod;
  }
  return s;
}

ItModule TinyModule(int rows, bool reuse) {
  ItModule m;
  m.Name = "seed";
  m.ChannelPan = {16, 48};
  m.Samples = {TinySample(true), TinySample(false)};
  m.Orders = {0, 0};
  m.ReusePackedValues = reuse;
  ItPattern p(rows, 2);
  for (int r = 0; r < rows; r += 4) {
    ItCell& c = p.At(r, r % 8 == 0 ? 0 : 1);
    c.Note = static_cast<uint8_t>(48 + (r / 4) % 12);
    c.Sample = static_cast<uint8_t>(1 + (r / 4) % 2);
    c.Volume = 48;
  }
  p.At(1, 0).Command = CmdVibrato;
  p.At(1, 0).Parameter = 0x43;
  p.At(2, 0).Command = CmdVolumeSlide;
  p.At(2, 0).Parameter = 0x04;
  p.At(3, 1).Note = NoteCut;
  p.At(5, 1).Command = CmdArpeggio;
  p.At(5, 1).Parameter = 0x37;
  p.At(6, 1).Volume = 160;  // panning in the volume column
  p.At(7, 0).Command = CmdPortamento;
  p.At(7, 0).Parameter = 0x10;
  p.At(9, 0).Command = CmdSpecial;
  p.At(9, 0).Parameter = 0xD1;  // note delay
  p.At(10, 1).Note = NoteOff;
  m.Patterns.push_back(std::move(p));
  return m;
}

void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

}  // namespace

std::vector<CorpusFile> MakeSeedCorpus() {
  std::vector<CorpusFile> files;
  const std::vector<uint8_t> tiny = WriteItModule(TinyModule(32, true));
  files.push_back({"tiny.it", tiny, true});
  files.push_back({"tiny-unpacked-values.it", WriteItModule(TinyModule(32, false)), true});
  files.push_back({"rows200.it", WriteItModule(TinyModule(200, true)), true});

  // Offsets in the tiny module: header 0xC0, 3 orders, 2 sample offsets, 1 pattern offset.
  const size_t sampleTable = 0xC0 + 3;
  const size_t patternTable = sampleTable + 8;
  const size_t firstSample = Get32(tiny, sampleTable);

  files.push_back({"truncated-half.it", std::vector<uint8_t>(tiny.begin(), tiny.begin() + tiny.size() / 2), false});
  files.push_back({"header-only.it", std::vector<uint8_t>(tiny.begin(), tiny.begin() + 0xC0), false});

  std::vector<uint8_t> b = tiny;
  Set32(b, patternTable, static_cast<uint32_t>(tiny.size() + 1000));
  files.push_back({"pattern-past-end.it", b, false});

  b = tiny;
  Set32(b, firstSample + 0x38, 1u << 30);  // loop end far past the length
  Set32(b, firstSample + 0x34, 1u << 29);
  files.push_back({"loop-past-length.it", b, false});

  b = tiny;
  Set32(b, firstSample + 0x30, 0x7FFFFFFF);  // a length the file cannot hold
  files.push_back({"sample-too-long.it", b, false});

  b = tiny;
  Set32(b, firstSample + 0x48, 0xFFFFFFF0u);  // sample data pointer outside the file
  files.push_back({"sample-data-outside.it", b, false});

  b = tiny;
  b[0xC0] = 254;  // a skip marker, then a pattern that does not exist
  b[0xC1] = 200;
  files.push_back({"orders-odd.it", b, false});

  b = tiny;
  {
    // The first entry of the pattern reuses a mask and values that were never given.
    const size_t pattern = Get32(tiny, patternTable);
    b[pattern + 8] = 0x01;
    b[pattern + 9] = 0x81;
    b[pattern + 10] = 0xF0;
  }
  files.push_back({"mask-never-given.it", b, false});

  b = tiny;
  b[0x20] = 0xFF;  // order, sample and pattern counts beyond the file
  b[0x21] = 0xFF;
  b[0x24] = 0xFF;
  b[0x26] = 0xFF;
  files.push_back({"counts-too-large.it", b, false});
  return files;
}
