// tools/datagen/pictures.h: the pictures and palettes of the data set, each with the file form it is written in
#pragma once

#include <string>
#include <vector>

#include "formats.h"

struct PictureFile {
  std::string Name;     // file name in the data folder
  TgaImage (*Make)();   // draws the picture and turns it into stored pixels
  TgaOptions Options;   // how the file stores them
};

// The 26 pictures in the order of the asset list.
const std::vector<PictureFile>& Pictures();

// The two 768-byte palettes: 256 entries of red, green, blue (0..63).
Bytes CoolPalette();  // 3dpal.pal: black through blue to white
Bytes WarmPalette();  // gol.pal: black through gold to white
