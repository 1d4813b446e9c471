// tools/datagen/main.cpp: datagen OUTDIR writes the show's pictures, palettes and 3D scenes; --corpus DIR the fuzzing seeds; --preview DIR still frames of the 3D scenes
#include <cstdio>
#include <cstring>
#include <string>

#include "dataset.h"
#include "mesh.h"
#include "pictures.h"
#include "scenes.h"

namespace {

// Runs the generator from the command line in one of three modes: data set, seed corpus or preview
// frames. For previews, WritePreview renders chosen frames of the three scenes, Compose lays the
// glow over a picture using a palette, and the result goes through EncodeTga and WriteAll like
// other files. FindPicture looks up background pictures and bars by exact name and gives null when
// none matches.
const PictureFile* FindPicture(const std::string& name) {
  for (const PictureFile& p : Pictures())
    if (p.Name == name) return &p;
  return nullptr;
}

// One composed frame: a background picture (centred), the glow through a palette at a given
// strength, and optionally the two bars.
Bytes Compose(const std::vector<uint8_t>& glow, const Bytes& palette, double strength, const char* background, bool bars) {
  Bytes rgb(320 * 200 * 3, 0);
  auto put = [&](const char* name, int x0, int y0, bool centred) {
    // The name must be one of Pictures(), since the lookup result is used directly.
    TgaImage img = FindPicture(name)->Make();
    Bytes px = IntendedRgb(img);
    if (centred) {
      // Centring replaces the given position. A picture wider than 320 gets a negative start, and
      // the bounds test below crops it evenly.
      x0 = 160 - img.Width / 2;
      y0 = 100 - img.Height / 2;
    }
    for (int y = 0; y < img.Height; ++y)
      for (int x = 0; x < img.Width; ++x) {
        int sx = x0 + x, sy = y0 + y;
        if (sx < 0 || sy < 0 || sx >= 320 || sy >= 200) continue;
        std::memcpy(&rgb[(size_t(sy) * 320 + sx) * 3], &px[(size_t(y) * img.Width + x) * 3], 3);
      }
  };
  if (background) put(background, 0, 0, true);
  for (int i = 0; i < 320 * 200; ++i)
    for (int ch = 0; ch < 3; ++ch) {
      // Each glow value picks a palette entry, whose 0..63 levels are scaled by 4 to at most 252.
      // The light is added to the background: at strength 0.45 a level of 63 adds 113, and sums
      // above 255 are capped.
      int v = rgb[i * 3 + ch] + int(palette[glow[i] * 3 + ch] * 4 * strength);
      rgb[i * 3 + ch] = uint8_t(v > 255 ? 255 : v);
    }
  // The bars are drawn after the glow, so they overwrite it instead of being brightened by it.
  if (bars) {
    put("smalt.tga", 0, 0, false);
    put("smalb.tga", 0, 163, false);
  }
  return rgb;
}

bool WritePreview(const std::string& dir) {
  std::vector<DataFile> files;
  auto frame = [&](const std::string& name, const Bytes& rgb) {
    TgaImage img;
    img.Width = 320;
    img.Height = 200;
    img.BytesPerPixel = 3;
    // Swaps red and blue, because Compose returns red first and TgaImage stores blue first.
    for (int i = 0; i < 320 * 200; ++i) img.Pixels.insert(img.Pixels.end(), {rgb[i * 3 + 2], rgb[i * 3 + 1], rgb[i * 3]});
    files.push_back({name, EncodeTga(img, TgaOptions{})});
  };
  Bytes cool = CoolPalette(), warm = WarmPalette();
  Scene trapa = Staircase(), baller = BallCluster(), tunnel = Tube();
  for (int t : {0, 180, 360, 540, 700}) {
    PreviewStats st;
    // Maps t to a frame number with 720 as the full length, so t = 180 lands a quarter of the way
    // through.
    int key = int(RoundInt(trapa.Frames * (t / 720.0)));
    auto glow = RenderPreview(trapa, key, t >= 360 ? 180.0 : 0.0, &st);
    std::printf("trapa t=%d key=%d: %d edges, %d partly off screen, nearest z %.1f\n", t, key, st.EdgesDrawn,
                st.EdgesOffScreen, st.MinDepth);
    frame("trapa-" + std::to_string(t) + ".tga", Compose(glow, cool, 1.0, nullptr, true));
  }
  frame("trapa-gold.tga", Compose(RenderPreview(trapa, 123, 180.0, nullptr), warm, 1.0, "god.tga", true));
  for (int t : {0, 30, 60}) {
    PreviewStats st;
    // One pass takes 90 steps of t, so t = 30 falls at a third of the frames. The remainder wraps
    // later values back to the start.
    int key = int(RoundInt(baller.Frames * (4.0 * t / 360.0))) % baller.Frames;
    auto glow = RenderPreview(baller, key, 0, &st);
    std::printf("baller t=%d key=%d: %d edges, %d partly off screen, nearest z %.1f\n", t, key, st.EdgesDrawn,
                st.EdgesOffScreen, st.MinDepth);
    frame("baller-" + std::to_string(t) + ".tga", Compose(glow, cool, 0.45, "bak1.tga", false));
  }
  PreviewStats st;
  frame("tunnel.tga", Compose(RenderPreview(tunnel, 50, 0, &st), cool, 1.0, nullptr, false));
  std::printf("tunnel: %d edges, nearest z %.1f\n", st.EdgesDrawn, st.MinDepth);
  std::printf("nearest depth over all frames: trapa %.1f, baller %.1f, tunnel %.1f\n", MinimumDepth(trapa),
              MinimumDepth(baller), MinimumDepth(tunnel));
  // Frames are collected first and written together at the end, after the figures have been
  // printed.
  return WriteAll(dir, files);
}

}  // namespace

int main(int argc, char** argv) {
  // Exit codes: 0 on success, 1 when writing fails, 2 for wrong arguments.
  if (argc == 3 && std::strcmp(argv[1], "--corpus") == 0) {
    if (!WriteAll(argv[2], MakeCorpus())) {
      std::fprintf(stderr, "datagen: cannot write the corpus into %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--preview") == 0) return WritePreview(argv[2]) ? 0 : 1;
  // A leading dash is refused as a folder name, so --corpus without a folder shows the usage text
  // instead of creating a folder with that name.
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: datagen OUTDIR | datagen --corpus DIR | datagen --preview DIR\n");
    return 2;
  }
  if (!WriteAll(argv[1], MakeDataSet())) {
    std::fprintf(stderr, "datagen: cannot write the data set into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
