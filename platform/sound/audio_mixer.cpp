// platform/sound/audio_mixer.cpp: mixing the module tick by tick and publishing the position and row being heard.
#include "platform/sound/audio_mixer.h"

#include <algorithm>
#include <cstring>

// Turns a module's bytes into a playable handle, mixes it tick by tick into buffers of whatever
// length is asked, and works out which tick the speaker has reached. Mix first replays frames
// taken back by Rewind, then drains the pending tick, calling NextTick when that is used up.
// NextTick queues a mark holding the tick's first sample, which Publish later looks up. Sample
// numbers follow one count, mixed_, which Start carries on and Reset returns to 0.
LoadedModule* NewStandInModule() {
  auto* module = new LoadedModule;
  module->StandIn = true;
  module->Orders = StandInOrders;
  return module;
}

LoadedModule* LoadModuleBytes(std::span<const uint8_t> bytes, std::string& error) {
  // Made first so that the failure paths return a working handle; a successful load turns this
  // same object into a real module. The caller frees it with FreeModule either way.
  LoadedModule* module = NewStandInModule();
  if (bytes.empty()) {
    error = "empty file";
    return module;
  }
  xmp_context context = xmp_create_context();
  if (!context) {
    error = "no memory for the player";
    return module;
  }
  int result = xmp_load_module_from_memory(context, bytes.data(), long(bytes.size()));
  if (result != 0) {
    error = result == -XMP_ERROR_FORMAT ? "not a module the player knows" : "damaged module";
    xmp_free_context(context);
    return module;
  }
  xmp_module_info info;
  xmp_get_module_info(context, &info);
  // The list ends at 0xFF or at its length: 5, 7, 0xFF, 2 counts as 2 orders.
  int orders = 0;
  while (orders < info.mod->len && info.mod->xxo[orders] != 0xFF) ++orders;
  if (orders == 0) {
    error = "empty order list";
    xmp_release_module(context);
    xmp_free_context(context);
    return module;
  }
  module->Context = context;
  module->StandIn = false;
  module->Orders = uint16_t(std::min(orders, 0xFFFF));
  return module;
}

void FreeModule(LoadedModule* module) {
  if (!module) return;
  if (module->Context) {
    xmp_release_module(module->Context);
    xmp_free_context(module->Context);
  }
  delete module;
}

double PositionSeconds(LoadedModule* module, uint16_t position) {
  if (!module || position >= module->Orders) return -1;
  if (!module->Context) return double(position) * StandInRows / StandInRowsPerSecond;
  if (xmp_start_player(module->Context, 44100, 0) != 0) return -1;
  // The player's time after the position's first tick, less that tick.
  xmp_set_position(module->Context, position);
  double seconds = -1;
  xmp_frame_info info{};
  if (xmp_play_frame(module->Context) == 0) {
    xmp_get_frame_info(module->Context, &info);
    // At 125 bpm a tick lasts 2500 / 125 = 20 ms, so a time of 7700 ms gives 7.68 s. If the player
    // landed on another position the answer stays -1.
    if (info.pos == position) seconds = std::max(0.0, (info.time - (info.bpm > 0 ? 2500.0 / info.bpm : 0.0)) / 1000);
  }
  xmp_end_player(module->Context);
  return seconds;
}

void HeardQueue::Push(const HeardMark& mark) {
  if (count_ == Capacity) {
    head_ = (head_ + 1) % Capacity;
    --count_;
  }
  ring_[(head_ + count_) % Capacity] = mark;
  ++count_;
}

bool HeardQueue::Find(uint64_t heard, HeardMark& out) {
  if (count_ == 0 || ring_[head_].FirstSample > heard) return false;
  // With marks at 0, 882 and 1764, heard = 1000 drops the first and returns the second, which
  // stays queued because the next call may fall in the same tick.
  while (count_ > 1 && ring_[(head_ + 1) % Capacity].FirstSample <= heard) {
    head_ = (head_ + 1) % Capacity;
    --count_;
  }
  out = ring_[head_];
  return true;
}

void SongMixer::Start(LoadedModule* module, const MixFormat& format) {
  Stop();
  format_ = format;
  queue_.Clear();
  pending_ = nullptr;
  pendingFrames_ = 0;
  // Numbering goes on from the frames already handed out, so the first tick's mark matches the
  // next sample; an unfinished replay is given up.
  generated_ = mixed_;
  replayEnd_ = mixed_;
  // Made once at the first start: a later one (a seek of the show) allocates nothing.
  if (history_.size() < size_t(HistoryFrames) * format.FrameBytes()) history_.assign(size_t(HistoryFrames) * 4, 0);
  standInRow_ = 0;
  requested_.store(-1, std::memory_order_relaxed);
  jumpedAt_.store(UINT64_MAX, std::memory_order_relaxed);
  if (!module) return;
  if (module->Context) {
    int flags = (format.Stereo ? 0 : XMP_FORMAT_MONO) | (format.SixteenBits ? 0 : XMP_FORMAT_8BIT | XMP_FORMAT_UNSIGNED);
    // module_ is still null here, so if the player does not start, Mix gives silence.
    if (xmp_start_player(module->Context, int(format.Rate), flags) != 0) return;
    xmp_set_player(module->Context, XMP_PLAYER_INTERP, format.Interpolation);
  }
  module_ = module;
  Position.store(0, std::memory_order_relaxed);
  Row.store(0, std::memory_order_relaxed);
}

// Ends the player but leaves the module to its owner, so it has to run before FreeModule. pending_
// points into the player's buffer and is dropped with it.
void SongMixer::Stop() {
  if (!module_) return;
  if (module_->Context) xmp_end_player(module_->Context);
  module_ = nullptr;
  pending_ = nullptr;
  pendingFrames_ = 0;
  queue_.Clear();  // the position and row stay where the speaker left them
}

void SongMixer::Reset() {
  Stop();
  format_ = MixFormat{};
  mixed_ = generated_ = replayEnd_ = 0;
  Position.store(0, std::memory_order_relaxed);
  Row.store(0, std::memory_order_relaxed);
}

void SongMixer::SilentTick() {
  pending_ = nullptr;
  // 882 frames at 44100 Hz. A tick of no frames would keep Mix looping forever, hence the minimum
  // of 1 here and in NextTick.
  pendingFrames_ = std::max(1u, format_.Rate / 50);
  generated_ += pendingFrames_;
}

void SongMixer::NextTick() {
  HeardMark mark{generated_, 0, 0};
  if (!module_) {
    SilentTick();
    return;
  }
  // The exchange takes a request once; of several made between two ticks the last wins.
  int32_t requested = requested_.exchange(-1, std::memory_order_relaxed);
  if (requested >= 0) jumpedAt_.store(generated_, std::memory_order_relaxed);
  if (module_->StandIn) {
    if (requested >= 0) standInRow_ = uint32_t(requested) * StandInRows;
    uint64_t r = standInRow_++;
    pending_ = nullptr;
    // Subtracting two rounded-down row starts keeps rounding from adding up: at 44110 Hz the first
    // rows last 1764, 1764 and 1765 frames.
    pendingFrames_ = uint32_t((r + 1) * format_.Rate / StandInRowsPerSecond - r * format_.Rate / StandInRowsPerSecond);
    mark.Position = uint16_t(r / StandInRows);
    mark.Row = uint16_t(r % StandInRows);
  } else {
    if (requested >= 0) xmp_set_position(module_->Context, requested);
    if (xmp_play_frame(module_->Context) != 0) {
      SilentTick();
      return;
    }
    xmp_get_frame_info(module_->Context, &info_);
    pending_ = static_cast<const uint8_t*>(info_.buffer);
    pendingFrames_ = uint32_t(std::max(info_.buffer_size, 0)) / format_.FrameBytes();
    if (pendingFrames_ == 0) {
      pending_ = nullptr;
      pendingFrames_ = 1;
    }
    mark.Position = uint16_t(info_.pos);
    mark.Row = uint16_t(info_.row);
  }
  generated_ += pendingFrames_;
  queue_.Push(mark);
}

void SongMixer::Keep(const uint8_t* data, uint64_t at, uint32_t frames) {
  const uint32_t frameBytes = format_.FrameBytes();
  if (history_.size() < size_t(HistoryFrames) * frameBytes) return;
  // A block crossing the ring's end is copied in two parts: 10 frames at 65530 fill slots 65530 to
  // 65535, then 0 to 3.
  while (frames > 0) {
    const uint32_t slot = uint32_t(at % HistoryFrames);
    const uint32_t n = std::min(frames, HistoryFrames - slot);
    std::memcpy(history_.data() + size_t(slot) * frameBytes, data, size_t(n) * frameBytes);
    data += size_t(n) * frameBytes;
    at += n;
    frames -= n;
  }
}

bool SongMixer::Rewind(uint64_t to) {
  if (to > mixed_ || mixed_ - to > HistoryFrames || history_.size() < size_t(HistoryFrames) * format_.FrameBytes())
    return false;
  // A second rewind must not shorten a replay under way: mixed to 1000, back to 400, on to 500 and
  // back to 300 still replays up to 1000.
  replayEnd_ = std::max(replayEnd_, mixed_);
  mixed_ = to;
  return true;
}

void SongMixer::Mix(uint8_t* out, uint32_t frames) {
  const uint32_t frameBytes = format_.FrameBytes();
  while (frames > 0 && mixed_ < replayEnd_) {
    const uint32_t slot = uint32_t(mixed_ % HistoryFrames);
    const uint32_t n = uint32_t(std::min<uint64_t>({frames, replayEnd_ - mixed_, HistoryFrames - slot}));
    std::memcpy(out, history_.data() + size_t(slot) * frameBytes, size_t(n) * frameBytes);
    out += size_t(n) * frameBytes;
    frames -= n;
    mixed_ += n;
  }
  while (frames > 0) {
    // The next xmp_play_frame may overwrite the buffer behind pending_, so a tick is made only
    // when the last one is fully copied.
    if (pendingFrames_ == 0) NextTick();
    uint32_t n = std::min(frames, pendingFrames_);
    size_t bytes = size_t(n) * frameBytes;
    if (pending_) {
      std::memcpy(out, pending_, bytes);
      pending_ += bytes;
    } else {
      std::memset(out, format_.SilenceByte(), bytes);
    }
    Keep(out, mixed_, n);
    out += bytes;
    frames -= n;
    pendingFrames_ -= n;
    mixed_ += n;
  }
  // The tick that begins at the next sample is made now, so that its mark is known when the
  // speaker reaches it.
  if (pendingFrames_ == 0) NextTick();
}

void SongMixer::Publish(uint64_t heard) {
  HeardMark mark;
  if (!queue_.Find(heard, mark)) return;
  Position.store(mark.Position, std::memory_order_relaxed);
  Row.store(mark.Row, std::memory_order_relaxed);
}

void SongMixer::MixForDevice(uint8_t* out, uint32_t frames, uint32_t latencyFrames) {
  // Read before Mix moves it on: at 4096 with a latency of 3000, sample 1096 is heard. The check
  // below keeps the unsigned subtraction from wrapping early on.
  uint64_t before = mixed_;
  Mix(out, frames);
  if (before >= latencyFrames) Publish(before - latencyFrames);
}
