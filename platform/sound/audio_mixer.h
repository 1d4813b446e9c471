// platform/sound/audio_mixer.h: the module mixer: libxmp (or the stand-in clock) tick by tick, and the queue that says which tick is being heard.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <xmp.h>

// The loaded module behind a ModuleHandle: a libxmp context, or the stand-in clock when the
// module could not be loaded.
struct LoadedModule {
  xmp_context Context = nullptr;
  bool StandIn = false;
  uint16_t Orders = 0;  // entries of the order list before its end marker
};

// The stand-in clock: 128 rows a position, 40 ms a row, positions counted up without looping.
constexpr uint32_t StandInRows = 128;
constexpr uint32_t StandInRowsPerSecond = 25;
constexpr uint16_t StandInOrders = 256;

// A handle that runs the stand-in clock.
LoadedModule* NewStandInModule();
// Loads a module image with libxmp. On failure returns the stand-in clock and sets `error`.
LoadedModule* LoadModuleBytes(std::span<const uint8_t> bytes, std::string& error);
void FreeModule(LoadedModule* module);
// When an order position is first reached with the module played from its start, in seconds by
// the module's own timing; -1 for one past the order list. Uses the module's player, which must
// not be playing.
double PositionSeconds(LoadedModule* module, uint16_t position);

struct MixFormat {
  uint32_t Rate = 44100;
  bool Stereo = true;
  bool SixteenBits = true;
  int Interpolation = XMP_INTERP_LINEAR;
  uint32_t FrameBytes() const { return (Stereo ? 2u : 1u) * (SixteenBits ? 2u : 1u); }
  uint8_t SilenceByte() const { return SixteenBits ? 0x00 : 0x80; }
};

// Where a mixed tick begins in the output (in sample frames) and the position and row it plays.
struct HeardMark {
  uint64_t FirstSample = 0;
  uint16_t Position = 0;
  uint16_t Row = 0;
};

// The ticks mixed but not yet passed by the speaker, oldest first. When it is full the oldest
// mark is dropped.
class HeardQueue {
 public:
  static constexpr size_t Capacity = 1024;
  void Clear() { head_ = count_ = 0; }
  void Push(const HeardMark& mark);
  // The mark of the tick that holds sample `heard` (the last mark that begins at or before it);
  // the marks before it are dropped. False when no queued tick has begun by then.
  bool Find(uint64_t heard, HeardMark& out);
  size_t Size() const { return count_; }

 private:
  std::array<HeardMark, Capacity> ring_{};
  size_t head_ = 0;
  size_t count_ = 0;
};

// Mixes the module tick by tick into whatever sample count the device asks for, queues every
// tick's mark and publishes the position and row of the sample being heard. Start, Stop and the
// module's load and release happen while no thread mixes; Mix and Publish run on the one thread
// that mixes (the device's callback, the clock thread, or the frame end in a capture), so libxmp
// is only ever called from one thread at a time.
class SongMixer {
 public:
  void Start(LoadedModule* module, const MixFormat& format);
  void Stop();
  // Stops and forgets everything: no samples mixed, position and row 0.
  void Reset();
  bool Playing() const { return module_ != nullptr; }
  // A go-to-position request, taken up before the next tick is mixed.
  void RequestPosition(uint16_t position) { requested_.store(position, std::memory_order_relaxed); }
  // The frame at which the last request since Start took effect (the first of its tick); none yet:
  // UINT64_MAX. Written by the mixing thread, read by any.
  uint64_t JumpedAt() const { return jumpedAt_.load(std::memory_order_relaxed); }

  // Fills exactly `frames` sample frames (silence when not playing).
  void Mix(uint8_t* out, uint32_t frames);
  // Publishes the position and row of the tick that holds sample `heard`.
  void Publish(uint64_t heard);
  // The frames handed out last are kept (the last HistoryFrames of them), so that an output
  // that stops can take the mixer back to the sample being heard: the frames from `to` on are
  // then handed out again before anything new is mixed. False, and nothing changes, when `to`
  // is ahead of the mixer or no longer kept.
  bool Rewind(uint64_t to);
  static constexpr uint32_t HistoryFrames = 65536;  // 1.5 s at 44.1 kHz
  // Mixes for a device that has `latencyFrames` frames between the mixer and the speaker:
  // the sample being heard now is the one handed over that many frames before this buffer.
  void MixForDevice(uint8_t* out, uint32_t frames, uint32_t latencyFrames);

  uint64_t Mixed() const { return mixed_; }
  const MixFormat& Format() const { return format_; }

  // What the drawing loop reads: single relaxed loads.
  std::atomic<uint16_t> Position{0};
  std::atomic<uint16_t> Row{0};

 private:
  void NextTick();
  // 20 ms of silence without a mark: the position and row stay where they are.
  void SilentTick();
  // Keeps `frames` frames handed out from `at` in the history.
  void Keep(const uint8_t* data, uint64_t at, uint32_t frames);

  LoadedModule* module_ = nullptr;
  MixFormat format_;
  std::atomic<int32_t> requested_{-1};
  std::atomic<uint64_t> jumpedAt_{UINT64_MAX};
  HeardQueue queue_;
  xmp_frame_info info_{};
  const uint8_t* pending_ = nullptr;  // null: silence
  uint32_t pendingFrames_ = 0;
  uint64_t mixed_ = 0;      // frames handed out
  uint64_t generated_ = 0;  // frames of all ticks made so far
  uint32_t standInRow_ = 0;
  std::vector<uint8_t> history_;  // HistoryFrames frames, sample n at n % HistoryFrames
  uint64_t replayEnd_ = 0;        // frames below this, taken back by Rewind, come from the history
};
