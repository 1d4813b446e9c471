// tests/3d/peer_test.cpp: 3DS files written by lib3ds load with the names, counts, vertices and edge flags lib3ds reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "3d/load3ds.h"
#include "3d/tracks.h"
#include "tests/3d/chunks.h"
#include "tests/support/support.h"

#if CORVID_HAVE_LIB3DS
#include <lib3ds/file.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#endif

#if CORVID_HAVE_LIB3DS
namespace {
// Cross-checks the 3DS loader against lib3ds. Three meshes are built and saved with lib3ds, then
// the same file is read twice: by lib3ds into a map of these records, and by LoadScene3DS into a
// scene. The meshes are matched by name and compared field by field, with y and z exchanged on the
// scene's side. Without lib3ds the helpers are compiled out and the test reports itself as
// skipped.
struct PeerMesh {
  std::vector<std::array<float, 3>> Points;
  std::vector<std::array<uint16_t, 4>> Faces;
  std::array<float, 3> Origin;
};

// A mesh of n points on a spiral, faces over consecutive points with flags cycling 0 … 7.
void AddMesh(Lib3dsFile* file, const char* name, int n, float offset) {
  Lib3dsMesh* m = lib3ds_mesh_new(name);
  lib3ds_mesh_new_point_list(m, Lib3dsDword(n));
  for (int i = 0; i < n; ++i) {
    m->pointL[i].pos[0] = offset + std::cos(i * 0.3f) * (10 + i);
    m->pointL[i].pos[1] = std::sin(i * 0.3f) * (10 + i);
    m->pointL[i].pos[2] = i * 0.25f - offset;
  }
  // Each face needs three consecutive points, so n points give n − 2 faces; n = 3 gives one. The
  // count is converted to unsigned, so n must not be below 2.
  lib3ds_mesh_new_face_list(m, Lib3dsDword(n - 2));
  for (int i = 0; i + 2 < n; ++i) {
    m->faceL[i].points[0] = Lib3dsWord(i);
    m->faceL[i].points[1] = Lib3dsWord(i + 1);
    m->faceL[i].points[2] = Lib3dsWord(i + 2);
    m->faceL[i].flags = Lib3dsWord(i % 8);
  }
  lib3ds_matrix_identity(m->matrix);
  // Row 3 holds the translation in lib3ds. Its y and z differ for a nonzero offset, which makes a
  // missed exchange visible: 5.5 gives (5.5, 11, −5.5).
  m->matrix[3][0] = offset, m->matrix[3][1] = 2 * offset, m->matrix[3][2] = -offset;
  lib3ds_file_insert_mesh(file, m);
}

// A file that cannot be loaded gives an empty map, which the caller's size check turns into a
// failure. Meshes are keyed by name, so two with the same name would run together in one entry.
std::map<std::string, PeerMesh> ReadWithPeer(const std::string& path) {
  std::map<std::string, PeerMesh> out;
  Lib3dsFile* file = lib3ds_file_load(path.c_str());
  if (!file) return out;
  for (Lib3dsMesh* m = file->meshes; m; m = m->next) {
    PeerMesh& p = out[m->name];
    for (Lib3dsDword i = 0; i < m->points; ++i) p.Points.push_back({m->pointL[i].pos[0], m->pointL[i].pos[1], m->pointL[i].pos[2]});
    for (Lib3dsDword i = 0; i < m->faces; ++i) {
      const Lib3dsFace& f = m->faceL[i];
      p.Faces.push_back({f.points[0], f.points[1], f.points[2], Lib3dsWord(f.flags & 7)});
    }
    p.Origin = {m->matrix[3][0], m->matrix[3][1], m->matrix[3][2]};
  }
  lib3ds_file_free(file);
  return out;
}
}  // namespace
#endif

TEST(Peer, Lib3dsFilesLoadAlike) {
#if !CORVID_HAVE_LIB3DS
  GTEST_SKIP() << "lib3ds (lib3ds-dev) is not installed: the cross-check is skipped";
#else
  TempDir dir;
  const std::string path = dir / "peer.3ds";
  Lib3dsFile* file = lib3ds_file_new();
  AddMesh(file, "Stairs", 200, 0.0f);
  AddMesh(file, "Rail", 3, 5.5f);
  AddMesh(file, "Post07", 40, -12.0f);
  ASSERT_TRUE(lib3ds_file_save(file, path.c_str()));
  lib3ds_file_free(file);

  std::map<std::string, PeerMesh> peer = ReadWithPeer(path);
  ASSERT_EQ(peer.size(), 3u);
  ScenePtr s = NewScene();
  LoadScene3DS(*s, path);
  ASSERT_EQ(s->MeshCount, 3);
  for (const auto& [name, p] : peer) {
    int32_t i = FindMesh(*s, name);
    // Index 0 means that no mesh has the name; scene meshes are numbered from 1.
    ASSERT_GT(i, 0) << name;
    const MeshRecord& m = s->Meshes[i];
    ASSERT_EQ(MeshVertexCount(m), p.Points.size()) << name;
    ASSERT_EQ(MeshFaceCount(m), p.Faces.size()) << name;
    for (size_t j = 0; j < p.Points.size(); ++j) {
      float v[3];
      // Points start after two leading bytes and take 12 bytes each, so point 1 is at offset 14.
      // The copy avoids reading floats through a possibly misaligned pointer.
      std::memcpy(v, m.VertexBlock.Data + 2 + 12 * j, 12);
      EXPECT_EQ(v[0], p.Points[j][0]) << name << " vertex " << j;
      EXPECT_EQ(v[1], p.Points[j][2]) << name << " vertex " << j;  // y and z exchanged
      EXPECT_EQ(v[2], p.Points[j][1]) << name << " vertex " << j;
    }
    for (size_t j = 0; j < p.Faces.size(); ++j) {
      const uint8_t* f = m.FaceBlock.Data + 2 + 8 * j;
      for (int k = 0; k < 4; ++k) {
        // Words are stored low byte first. The fourth is masked to its three edge bits below, as
        // ReadWithPeer did on its side.
        uint16_t got = uint16_t(f[2 * k] | f[2 * k + 1] << 8);
        if (k == 3) got &= 7;
        EXPECT_EQ(got, p.Faces[j][k]) << name << " face " << j << " word " << k;
      }
    }
    // The translation sits in the last column here, not in row 3: an offset of 5.5 is expected as
    // 5.5, −5.5, 11.
    EXPECT_EQ(m.MeshMatrix[3], p.Origin[0]) << name;
    EXPECT_EQ(m.MeshMatrix[7], p.Origin[2]) << name;
    EXPECT_EQ(m.MeshMatrix[11], p.Origin[1]) << name;
  }
#endif
}
