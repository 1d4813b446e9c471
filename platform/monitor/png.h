// platform/monitor/png.h: PNG files of decoded pictures, written the same way every time (no time chunks, fixed compression).
#pragma once
#include <string>

#include "platform/monitor/picture.h"

// Writes a picture as PNG. Returns false on failure.
bool WritePng(const char* path, const DecodedPicture& picture);
// Writes the picture to path + ".part" and renames it to path, so a reader never sees half a
// file (a device node or FIFO under the name is written in place). Returns false on failure, with
// the reason in `why` (nothing is left under either name).
bool WritePngAtomically(const std::string& path, const DecodedPicture& picture, std::string& why);
