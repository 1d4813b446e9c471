// image/wholefile.h: ReadWholeFile, a whole file in one memory block.
#pragma once
#include <string_view>

#include "gfx/block.h"

// The whole file in one new block; EmptyBlock, without a message, when it cannot be opened (an
// empty file gives EmptyBlock too). A read error after the open is a fatal run-time error.
MemoryBlock ReadWholeFile(std::string_view name);
