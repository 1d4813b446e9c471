// tools/musicgen/corpus.h: small valid and slightly broken Impulse Tracker files, a seed corpus for the module loader's fuzzing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CorpusFile {
  std::string Name;
  std::vector<uint8_t> Bytes;
  bool Valid;  // a well-formed module a player must load
};

std::vector<CorpusFile> MakeSeedCorpus();
