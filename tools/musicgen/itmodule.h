// tools/musicgen/itmodule.h: an Impulse Tracker module in sample mode, held in memory and written as file bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/musicgen/synth.h"

// Note bytes of a pattern cell besides 0–119 (60 is C-5).
constexpr uint8_t NoteCut = 254;
constexpr uint8_t NoteOff = 255;
constexpr int NoVolume = -1;

// Effect letters as the file numbers them (A = 1).
enum ItCommand : uint8_t {
  CmdNone = 0,
  CmdSpeed = 'A' - 'A' + 1,
  CmdJump = 'B' - 'A' + 1,
  CmdVolumeSlide = 'D' - 'A' + 1,
  CmdPortamento = 'G' - 'A' + 1,
  CmdVibrato = 'H' - 'A' + 1,
  CmdArpeggio = 'J' - 'A' + 1,
  CmdSpecial = 'S' - 'A' + 1,  // SCx note cut, SDx note delay
  CmdTempo = 'T' - 'A' + 1,
  CmdPanning = 'X' - 'A' + 1,
};

// One cell: note (0 none), sample (0 none), volume column (NoVolume none; 0–64 volume, 128–192 panning), command and parameter.
struct ItCell {
  uint8_t Note = 0;
  uint8_t Sample = 0;
  int Volume = NoVolume;
  uint8_t Command = CmdNone;
  uint8_t Parameter = 0;
  bool Empty() const { return Note == 0 && Sample == 0 && Volume == NoVolume && Command == CmdNone; }
};

struct ItPattern {
  int Rows = 128;
  int Channels = 0;
  std::vector<ItCell> Cells;  // Rows × Channels, row by row
  ItPattern(int rows, int channels) : Rows(rows), Channels(channels), Cells(static_cast<size_t>(rows) * channels) {}
  ItCell& At(int row, int channel) { return Cells[static_cast<size_t>(row) * Channels + channel]; }
  const ItCell& At(int row, int channel) const { return Cells[static_cast<size_t>(row) * Channels + channel]; }
};

struct ItModule {
  std::string Name;
  uint8_t GlobalVolume = 128;
  uint8_t MixVolume = 48;
  uint8_t Speed = 2;
  uint8_t Tempo = 125;
  std::vector<uint8_t> ChannelPan;  // 0–64 per used channel; the rest are disabled
  std::vector<uint8_t> Orders;      // pattern numbers; the end marker is added when written
  std::vector<ItPattern> Patterns;
  std::vector<SynthSample> Samples;
  bool ReusePackedValues = true;  // use the "same as before" mask bits when packing
};

// The whole file. Patterns are packed with masks (and reused values when asked).
std::vector<uint8_t> WriteItModule(const ItModule& module);

// Packs one pattern's rows as the file stores them, without the 8-byte pattern header.
std::vector<uint8_t> PackPattern(const ItPattern& pattern, bool reuseValues);
