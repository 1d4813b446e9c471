// tools/datagen/dataset.h: writing the show's data set and the fuzzing seed corpus into folders
#pragma once

#include <string>
#include <vector>

#include "formats.h"

// A named file of the data set with its bytes.
struct DataFile {
  std::string Name;
  Bytes Data;
};

// Every file of the data set except the music, in asset-list order.
std::vector<DataFile> MakeDataSet();
// The fuzzing seeds, names with their subfolder ("tga/type2-24-tl.tga").
std::vector<DataFile> MakeCorpus();

// Write files below a folder (creating the folder and subfolders); false on the first failure.
bool WriteAll(const std::string& dir, const std::vector<DataFile>& files);
