// platform/pc/keyboard.cpp: the BIOS key buffer and its int 16h service; scripted keys.
#include "platform/pc/keyboard.h"

#include <atomic>
#include <mutex>

#include "platform/host.h"
#include "platform/pc/pc.h"

namespace {
// A ring of 16 keys: writers take the mutex among themselves; the reader (the drawing loop,
// through int 16h) only loads and stores the atomics.
uint8_t ring[KeyBufferSize];
std::atomic<uint32_t> head{0};  // next key to read
std::atomic<uint32_t> tail{0};  // next free slot
std::mutex writers;

void Int16(RealModeRegisters& r) {
  uint8_t function = uint8_t(r.EAX >> 8);
  uint32_t h = head.load(std::memory_order_acquire);
  bool waiting = h != tail.load(std::memory_order_acquire);
  if (function == 0x01 || function == 0x11) {
    // Key waiting? ZF clear and AX = the key, else ZF set.
    if (waiting) {
      r.Flags &= ~ZeroFlag;
      r.EAX = (r.EAX & 0xFFFF0000u) | ring[h % KeyBufferSize];
    } else {
      r.Flags |= ZeroFlag;
    }
  } else if (function == 0x00 || function == 0x10) {
    // Read a key. The real BIOS would wait; here an empty buffer answers 0.
    uint16_t key = 0;
    if (waiting) {
      key = ring[h % KeyBufferSize];
      head.store(h + 1, std::memory_order_release);
    }
    r.EAX = (r.EAX & 0xFFFF0000u) | key;
  }
}

void ResetKeyboard() {
  std::lock_guard lock(writers);
  head.store(0);
  tail.store(0);
}
}  // namespace

void RegisterKeyboardDevice() {
  InstallInterruptService(0x16, Int16);
  AddResetHook(ResetKeyboard);
}

void QueueKey(uint8_t code) {
  std::lock_guard lock(writers);
  uint32_t t = tail.load(std::memory_order_relaxed);
  if (t - head.load(std::memory_order_acquire) >= KeyBufferSize) return;
  ring[t % KeyBufferSize] = code;
  tail.store(t + 1, std::memory_order_release);
}

void QueueScriptedFrameKeys(uint32_t pollNumber) {
  for (const ScriptedKey& k : Host().Keys) {
    if (k.Player == PlayerKey::None && !k.AtTick && k.When == pollNumber) QueueKey(k.Code);
  }
}

void QueueScriptedTickKeys(uint32_t tickCount) {
  for (const ScriptedKey& k : Host().Keys) {
    if (k.AtTick && k.When == tickCount) QueueKey(k.Code);
  }
}
