// 3d/tracks.cpp: the track file reader: mesh blocks placed by name, then the camera track.
#include "3d/tracks.h"

#include <algorithm>
#include <string>

#include "3d/bytes.h"
#include "image/wholefile.h"
#include "platform/pc/output.h"

namespace {
// Sequential reads over the file's bytes; once a read runs past the end, every later read
// does nothing and the stream stays failed.
struct TrackStream {
  const uint8_t* Next;
  size_t Left;
  bool Failed = false;

  const uint8_t* Take(uint64_t n) {
    if (Failed || n > Left) {
      Failed = true;
      return nullptr;
    }
    const uint8_t* p = Next;
    Next += n;
    Left -= size_t(n);
    return p;
  }
  int32_t TakeS32() {
    const uint8_t* p = Take(4);
    return p ? int32_t(ReadU32LE(p)) : 0;
  }
};

void ReadFloats(const uint8_t* p, float* out, int n) {
  for (int k = 0; k < n; ++k) out[k] = ReadFloatLE(p + 4 * k);
}
}  // namespace

int32_t FindMesh(const Scene3D& scene, std::string_view name) {
  int32_t count = std::min(scene.MeshCount, int32_t(MaxMeshes));
  for (int32_t i = 1; i <= count; ++i) {
    if (scene.Meshes[i].MeshName == name) return i;
  }
  return 0;
}

bool LoadTracksData(Scene3D& scene, const uint8_t* data, size_t size) {
  TrackStream in{data, size};
  int32_t frames = in.TakeS32();
  if (in.Failed) return false;
  scene.FrameCount = std::clamp(frames, 0, int32_t(MaxFrames));
  const int32_t kept = scene.FrameCount;
  const uint64_t skipped = frames > kept ? uint64_t(frames - kept) : 0;
  int32_t blocks = in.TakeS32();
  in.Take(4);
  for (int32_t b = 0; b < blocks && !in.Failed; ++b) {
    const uint8_t* field = in.Take(64);
    if (!field) break;
    size_t length = std::min<size_t>(field[0], 63);
    int32_t i = FindMesh(scene, std::string_view(reinterpret_cast<const char*>(field + 1), length));
    if (i == 0) {
      in.Take(64 * (uint64_t(kept) + skipped));  // no such mesh: step over its matrices
      continue;
    }
    for (int32_t f = 0; f < kept; ++f) {
      const uint8_t* p = in.Take(64);
      if (!p) break;
      ReadFloats(p, scene.Meshes[i].FrameMatrices[f].M, 16);
    }
    in.Take(64 * skipped);
  }
  for (int32_t f = 0; f < kept; ++f) {
    const uint8_t* p = in.Take(32);
    if (!p) break;
    float key[8];
    ReadFloats(p, key, 8);
    CameraKey& k = scene.CameraTrack[f];
    k.Eye = Vec3{key[0], key[1], key[2]};
    k.Target = Vec3{key[3], key[4], key[5]};
    k.Roll = key[6];
    k.Unused = key[7];
  }
  in.Take(32 * skipped);
  return !in.Failed;
}

void LoadTracks(Scene3D& scene, std::string_view fileName) {
  const std::string name(fileName);
  // Nothing comes back for a file that cannot be opened (or holds no byte); a read error after
  // the open ends the program there.
  MemoryBlock bytes = ReadWholeFile(fileName);
  if (IsEmpty(bytes)) RunTimeError("track file missing or empty: " + name);
  const bool complete = LoadTracksData(scene, bytes.Data, bytes.Size);
  FreeBlock(bytes);
  if (!complete) RunTimeError("track file ends early: " + name);
}
