// 3d/tracks.h: track files (.vuc): per-frame mesh placements and camera keys of a Scene3D.
//
// Layout, little-endian: F frames (s32), B mesh blocks (s32), 4 bytes not read; B blocks of a
// 64-byte name field (length byte, then the name) and F matrices of 16 floats; then F camera
// keys of 8 floats (eye, target, roll, unused).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "3d/scene3d.h"

// Reads the track file into the scene that LoadScene3DS has just filled. FrameCount becomes F,
// held to 0 … MaxFrames: frames beyond MaxFrames are read past, a negative F reads no frames.
// A block whose name matches no mesh is skipped. A file that cannot be opened, cannot be read
// or ends early is a fatal run-time error.
void LoadTracks(Scene3D& scene, std::string_view fileName);
// The same from the file's bytes; false when they end before the data they announce.
bool LoadTracksData(Scene3D& scene, const uint8_t* data, size_t size);
// The smallest i in 1 … MeshCount whose MeshName is exactly name; 0 when there is none.
int32_t FindMesh(const Scene3D& scene, std::string_view name);
