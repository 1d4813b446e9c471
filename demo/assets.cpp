// demo/assets.cpp: LoadAssets: the frame surfaces, the asset list in load order, the trail table, the display.
#include "demo/assets.h"

#include "3d/balls.h"
#include "3d/load3ds.h"
#include "3d/tracks.h"
#include "effects/tables.h"
#include "gfx/core.h"
#include "image/convert.h"
#include "image/reader.h"
#include "platform/pc/delay.h"
#include "platform/pc/files.h"
#include "platform/pc/output.h"

Surface WorkSurface, StageSurface, OverlaySurface, IndexedSurface, ScreenSurface;
Surface Colars3, Vintekka, Elect, Colars, Credit1, Credit2, Credit3, Kule, Bak1, Help, God, Affect, Kaill1, Kaill2,
    Kailloye, Munn, Tryne, Greets, Final, Bil1, Bil2, Bil3, Mask, Vintlogo, Smalt, Smalb;
Surface Palette3d, PaletteGol;
Scene3D Tunnel, Trapa, Baller;

namespace {
struct PictureAsset {
  const char* File;
  Surface* Picture;
  bool To32;      // converted to 32 bits, size unchanged; otherwise kept as in the file
  bool DotAfter;  // a progress dot closes the group
};

// The pictures in load order. The credits and the mask stay 8-bit grey pictures of 320 × 200.
const PictureAsset Pictures[] = {
    {"data\\colars3.tga", &Colars3, true, false},   {"data\\vintekka.tga", &Vintekka, true, false},
    {"data\\elect.tga", &Elect, true, false},       {"data\\colars.tga", &Colars, true, true},
    {"data\\credit1.tga", &Credit1, false, false},  {"data\\credit2.tga", &Credit2, false, false},
    {"data\\credit3.tga", &Credit3, false, false},  {"data\\kule.tga", &Kule, true, true},
    {"data\\bak1.tga", &Bak1, true, false},         {"data\\help.tga", &Help, true, false},
    {"data\\god.tga", &God, true, false},           {"data\\affect.tga", &Affect, true, true},
    {"data\\kaill1.tga", &Kaill1, true, false},     {"data\\kaill2.tga", &Kaill2, true, false},
    {"data\\kailloye.tga", &Kailloye, true, false}, {"data\\munn.tga", &Munn, true, true},
    {"data\\tryne.tga", &Tryne, true, false},       {"data\\greets.tga", &Greets, true, true},
    {"data\\final.tga", &Final, true, false},       {"data\\bil1.tga", &Bil1, true, false},
    {"data\\bil2.tga", &Bil2, true, false},         {"data\\bil3.tga", &Bil3, true, true},
    {"data\\mask.tga", &Mask, false, false},        {"data\\vintlogo.tga", &Vintlogo, true, false},
    {"data\\smalt.tga", &Smalt, true, false},       {"data\\smalb.tga", &Smalb, true, true},
};

struct SceneAsset {
  const char* Scene3ds;
  const char* Tracks;
  Scene3D* Scene;
};
const SceneAsset Scenes[] = {
    {"data\\tunnel.3ds", "data\\tunnel.vuc", &Tunnel},
    {"data\\trapa.3ds", "data\\trapa.vuc", &Trapa},
    {"data\\baller.3ds", "data\\baller.vuc", &Baller},
};

// Each new frame counts 0.6 in the trail, the screen before it 0.4.
constexpr float TrailFactor = 0.6f;

// The first warning a reader gives about the picture being loaded, without its control bytes,
// doubled blanks and the file name in brackets at its end (the line names the file already).
std::string readerWarning;
void KeepReaderWarning(std::string_view text) {
  if (!readerWarning.empty()) return;
  if (text.size() > 1 && text.back() == ']' && text.rfind(" [") != std::string_view::npos) {
    text = text.substr(0, text.rfind(" ["));
  }
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) < 32 ||
        (ch == ' ' && !readerWarning.empty() && readerWarning.back() == ' ')) {
      continue;
    }
    readerWarning += ch;
  }
  if (readerWarning.empty()) readerWarning = "damaged";
}

// True when the converter takes the picture's depth to 32 bits.
bool Convertible(const Surface& s) { return s.Depth == 8 || s.Depth == 16 || s.Depth == 24 || s.Depth == 32; }

// LoadImage, and one line naming a file that was read but gave no usable picture: what its reader
// said, or the depth that the show cannot take. A file that cannot be read has its line already.
void LoadPicture(const PictureAsset& a) {
  readerWarning.clear();
  SetReaderWarningListener(KeepReaderWarning);
  const bool read = LoadImage(*a.Picture, a.File);
  SetReaderWarningListener(nullptr);
  if (!read) return;
  const Surface& s = *a.Picture;
  if (!readerWarning.empty())
    ReportDataFile(a.File, readerWarning);
  else if (a.To32 && !Convertible(s))
    ReportDataFile(
        a.File, "a picture of " + std::to_string(s.Depth) + " bits a pixel, which the show cannot convert");
  else if (!a.To32 && s.Depth != 8)
    ReportDataFile(a.File, "not an 8-bit picture");
}
}  // namespace

void LoadAssets(int32_t depth) {
  WriteOut("v32bit");
  for (Surface* s : {&WorkSurface, &StageSurface, &OverlaySurface}) Create(*s, 320, 200, 32, 1);
  Create(IndexedSurface, 320, 200, 8, 1);
  Create(ScreenSurface, 320, 200, 32, 1);
  WriteOut(".");

  for (const PictureAsset& a : Pictures) {
    LoadPicture(a);
    if (a.To32) ConvertSurface(*a.Picture, -1, -1, 32);
    if (a.DotAfter) WriteOut(".");
  }

  Create(Palette3d, 0, 0, 0, 0);
  LoadPaletteFile(Palette3d, "data\\3dpal.pal");
  Create(PaletteGol, 0, 0, 0, 0);
  LoadPaletteFile(PaletteGol, "data\\gol.pal");
  WriteOut(".");

  BuildTrailTable(TrailFactor);
  WriteOut(".");

  for (const SceneAsset& s : Scenes) {
    LoadScene3DS(*s.Scene, s.Scene3ds);
    LoadTracks(*s.Scene, s.Tracks);
  }
  EndDataFileUse();
  WriteOut("letsgo");
  Delay(500);

  // The frames are always 32-bit; the command line's depth chooses the screen they go to.
  ScreenDepthWish = depth == 32 ? 0 : uint32_t(depth);
  ChooseDisplayMode(320, 200, 32);
}

void InitBallTables() {
  BallPicture = &Kule;
  InitSwarm();
  InitFountain();
}
