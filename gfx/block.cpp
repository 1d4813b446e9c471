// gfx/block.cpp: allocation, release, comparison and duplication of memory blocks.
#include "gfx/block.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pc/files.h"
#include "platform/pc/output.h"

// Hands out cleared heap blocks that the caller owns until FreeBlock, and copies them.
// HeapExhausted does not return, so AllocateBlock and DuplicateBlock have no failure result for
// callers to check.
void HeapExhausted(uint64_t size) {
  const std::string& file = DataFileInUse();
  RunTimeError("heap exhausted (" + std::to_string(size) + " bytes" + (file.empty() ? "" : " for " + file) +
               ")");
}

MemoryBlock AllocateBlock(uint32_t size) {
  if (size == 0) return EmptyBlock;
  auto* data = static_cast<uint8_t*>(std::calloc(size, 1));
  if (!data) HeapExhausted(size);
  return {data, size};
}

void FreeBlock(MemoryBlock& block) {
  if (!IsEmpty(block)) std::free(block.Data);
  block = EmptyBlock;
}

// Compares address and size, not contents, so a non-empty block never equals its duplicate.
bool SameBlock(const MemoryBlock& a, const MemoryBlock& b) { return a.Data == b.Data && a.Size == b.Size; }

MemoryBlock DuplicateBlock(const MemoryBlock& source) {
  // IsEmpty needs both a null pointer and size 0; the second test catches a null pointer with a
  // non-zero size.
  if (IsEmpty(source) || !source.Data) return EmptyBlock;
  MemoryBlock copy = AllocateBlock(source.Size);
  std::memcpy(copy.Data, source.Data, source.Size);
  return copy;
}
