// gfx/block.h: MemoryBlock, the owned heap allocation behind every variable-size buffer.
#pragma once
#include <cstdint>

struct MemoryBlock {
  uint8_t* Data = nullptr;
  uint32_t Size = 0;
};

inline constexpr MemoryBlock EmptyBlock{};

// A new block of size bytes (cleared). Heap exhaustion is a fatal run-time error. A size of 0
// gives the empty block.
MemoryBlock AllocateBlock(uint32_t size);
// The fatal run-time error of a request for size bytes that cannot be met; it names the data file
// being loaded, if any.
[[noreturn]] void HeapExhausted(uint64_t size);
// Releases a non-empty block; the block is EmptyBlock afterwards in every case.
void FreeBlock(MemoryBlock& block);
bool SameBlock(const MemoryBlock& a, const MemoryBlock& b);
inline bool IsEmpty(const MemoryBlock& b) { return SameBlock(b, EmptyBlock); }
// A copy of all Size bytes in a new block; EmptyBlock for an empty source.
MemoryBlock DuplicateBlock(const MemoryBlock& source);
