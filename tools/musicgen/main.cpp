// tools/musicgen/main.cpp: writes the show's music module, or the loader's seed corpus with --corpus DIR.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/musicgen/corpus.h"
#include "tools/musicgen/score.h"
#include "tools/write_file.h"

// Writes the show module to the single path given, or with --corpus DIR each seed file into that
// directory. It returns 0 on success, 1 when a write fails and 2 on wrong usage.
int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--corpus") == 0) {
    std::error_code error;
    std::filesystem::create_directories(argv[2], error);
    for (const CorpusFile& file : MakeSeedCorpus()) {
      const std::string path = std::string(argv[2]) + "/" + file.Name;
      if (!WriteFileAtomic(path, file.Bytes)) {
        std::fprintf(stderr, "musicgen: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    return 0;
  }
  // Refusing a leading dash keeps "--corpus" without its DIR from being taken as the output file.
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: musicgen OUTFILE.it | musicgen --corpus DIR\n");
    return 2;
  }
  if (!WriteFileAtomic(argv[1], BuildShowModule())) {
    std::fprintf(stderr, "musicgen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
