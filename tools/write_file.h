// tools/write_file.h: the generators' file write: a temporary name in the same folder, then a rename, so a reader never sees half a file.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Writes `data` to `path` through "path.tmpPID", flushed to the disk before the rename; two
// generators writing the same folder never share a temporary. False (and no file left behind)
// on any failure.
inline bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& data) {
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
