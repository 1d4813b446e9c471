// tools/musicgen/main.cpp: writes the show's music module, or the loader's seed corpus with --corpus DIR.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "tools/musicgen/corpus.h"
#include "tools/musicgen/score.h"

namespace {

// Writes through a temporary file in the same folder and renames it into place, so a reader
// never sees half a file.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".tmp" + std::to_string(getpid());
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "musicgen: cannot create %s\n", temporary.c_str());
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "musicgen: cannot write %s\n", path.c_str());
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--corpus") == 0) {
    std::error_code error;
    std::filesystem::create_directories(argv[2], error);
    for (const CorpusFile& file : MakeSeedCorpus()) {
      if (!WriteFileAtomically(std::string(argv[2]) + "/" + file.Name, file.Bytes)) return 1;
    }
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: musicgen OUTFILE.it | musicgen --corpus DIR\n");
    return 2;
  }
  return WriteFileAtomically(argv[1], BuildShowModule()) ? 0 : 1;
}
