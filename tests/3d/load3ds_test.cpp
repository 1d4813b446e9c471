// tests/3d/load3ds_test.cpp: the chunk walker and the mesh loader on tiny hand-built 3DS files, good and broken.
#include <gtest/gtest.h>

#include "3d/load3ds.h"
#include "tests/3d/chunks.h"
#include "tests/support/support.h"

namespace {
// Checks the chunk reader and the mesh loader by what they give back for files assembled as
// strings. Most go in through memory, by SceneFrom for whole scenes or by Reader for single
// queries; a temporary directory serves where opening by name is the point. Meshes are numbered
// from 1 throughout. The nine coordinates here all differ, so a misplaced or exchanged one shows.
const std::vector<Vec3> Triangle = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
const std::vector<Face> OneFace = {{0, 1, 2, 7}};

Vec3 StoredVertex(const MeshRecord& m, uint32_t j) {
  Vec3 v;
  // Skips the two-byte count, then 12 bytes for each vertex: vertex 2 starts at byte 26. The copy
  // is needed because floats at such offsets are not aligned. The index is not checked against the
  // block.
  std::memcpy(&v, m.VertexBlock.Data + 2 + 12 * j, 12);
  return v;
}

struct Reader : ChunkReader {
  explicit Reader(const std::string& bytes) { InitWithData(BlockOf(bytes), "test.3ds"); }
};
}  // namespace

TEST(Load3ds, TwoObjectsInFileOrder) {
  // Twelve different numbers, so each matrix element below tells which axis value it came from.
  std::array<float, 12> axes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ScenePtr s = SceneFrom(Main(SimpleObject("Alpha", Triangle, OneFace) +
                              Named("Beta", TriMesh(Vertices({{-1, -2, -3}}) + Faces({}) + Axes(axes)))));
  ASSERT_EQ(s->MeshCount, 2);
  EXPECT_EQ(s->Meshes[1].MeshName, "Alpha");
  EXPECT_EQ(s->Meshes[2].MeshName, "Beta");
  EXPECT_EQ(s->RollOffset, 0.0f);
  // A loaded file without a track leaves -1 here, while an absent or empty file leaves 0, as a
  // later test expects.
  EXPECT_EQ(s->FrameCount, -1);
  // The vertex block is exactly the payload, its count first, y and z exchanged.
  const MeshRecord& a = s->Meshes[1];
  // The count takes 2 bytes and three vertices of 12 bytes take 36.
  ASSERT_EQ(a.VertexBlock.Size, 2u + 36);
  EXPECT_EQ(a.VertexBlock.Data[0], 3);
  EXPECT_EQ(a.VertexBlock.Data[1], 0);
  Vec3 v0 = StoredVertex(a, 0), v2 = StoredVertex(a, 2);
  // The file's (1, 2, 3) is stored as (1, 3, 2).
  EXPECT_EQ(v0.x, 1);
  EXPECT_EQ(v0.y, 3);
  EXPECT_EQ(v0.z, 2);
  EXPECT_EQ(v2.y, 9);
  EXPECT_EQ(a.FaceBlock.Size, 2u + 8);
  EXPECT_EQ(a.ViewBuffer.Size, 3u * 24);
  EXPECT_EQ(MeshVertexCount(a), 3u);
  EXPECT_EQ(MeshFaceCount(a), 1u);
  // Local axes X(1 2 3) Y(4 5 6) Z(7 8 9) O(10 11 12): rows (X0 X2 X1 O0), (Z0 Z2 Z1 O2), (Y0 Y2 Y1 O1).
  const float expected[16] = {1, 3, 2, 10, 7, 9, 8, 12, 4, 6, 5, 11, 0, 0, 0, 1};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(s->Meshes[2].MeshMatrix[k], expected[k]) << "element " << k;
}

TEST(Load3ds, KeyframerAndMaterialsAreNotSearched) {
  // Mesh chunks are planted both directly in the keyframer and one level deeper, so entering
  // either place would raise the count above 1.
  std::string keyframer = Chunk(0xB000, Chunk(0xB002, TriMesh(Vertices(Triangle))) + TriMesh(Vertices(Triangle)));
  std::string material = Chunk(0xAFFF, TriMesh({}));
  ScenePtr s = SceneFrom(Main(material + SimpleObject("Only", Triangle, OneFace), keyframer));
  EXPECT_EQ(s->MeshCount, 1);
  EXPECT_EQ(s->Meshes[1].MeshName, "Only");
}

TEST(Load3ds, LightSkipsItsPositionAndVisitsItsChildren) {
  // The light's 12 bytes would read as a mesh chunk if they were not skipped.
  std::string position = U16(0x4100) + U32(12) + std::string(6, '\0');
  Reader r(Main(Named("Lamp", Chunk(0x4600, position + TriMesh({})))));
  EXPECT_EQ(r.Count(0x4100, ""), 1);
  EXPECT_EQ(r.GetNthName(0x4100, 1), "Lamp");
}

TEST(Load3ds, ReaderQueries) {
  Reader r(Main(SimpleObject("A", Triangle, OneFace) + SimpleObject("B", {{5, 5, 5}}, {}) +
                Named("NoMesh", Chunk(0x4600, std::string(12, 'x')))));
  EXPECT_EQ(r.Count(0x4100, ""), 2);
  EXPECT_EQ(r.Count(0x4100, "B"), 1);
  // The answer is the chunk's number among those of its kind, counted from 1.
  EXPECT_EQ(r.Find(0x4100, "B"), 2);
  // This equals the answer for "B" above, so the number alone does not tell a miss from a match on
  // the last chunk.
  EXPECT_EQ(r.Find(0x4100, "nobody"), 2);  // no match: the number of such chunks
  EXPECT_EQ(r.GetNthName(0x4100, 2), "B");
  MemoryBlock past = r.GetNth(0x4110, 3);
  EXPECT_TRUE(IsEmpty(past));
  MemoryBlock b = r.GetByName(0x4110, "B");
  ASSERT_EQ(b.Size, 2u + 12);
  EXPECT_EQ(b.Data[0], 1);
  // The block handed out belongs to the caller, who frees it.
  FreeBlock(b);
  MemoryBlock none = r.GetByName(0x4110, "b");  // letter case counts
  EXPECT_TRUE(IsEmpty(none));
  RunResult out = RunCaptured([&] { r.ListObjects(); });
  // Objects are listed whether or not they hold a mesh: the lamp-like third one is missing from
  // the counts above but appears here.
  EXPECT_EQ(out.Output, "OBJECT: A\nOBJECT: B\nOBJECT: NoMesh\n");
}

TEST(Load3ds, TwoObjectsWithOneNameBothGetTheFirstsData) {
  // The second twin has one vertex, so the 3 expected for both shows that the data is looked up by
  // name and the first match wins.
  ScenePtr s = SceneFrom(Main(SimpleObject("Twin", Triangle, OneFace) + SimpleObject("Twin", {{9, 9, 9}}, {})));
  ASSERT_EQ(s->MeshCount, 2);
  for (int i : {1, 2}) {
    EXPECT_EQ(s->Meshes[i].MeshName, "Twin");
    EXPECT_EQ(MeshVertexCount(s->Meshes[i]), 3u) << i;
  }
}

TEST(Load3ds, AnEmptyNameEndsTheMeshCount) {
  ScenePtr s = SceneFrom(Main(SimpleObject("A", Triangle, OneFace) + SimpleObject("", Triangle, OneFace) +
                              SimpleObject("C", Triangle, OneFace)));
  // The nameless object itself still counts; "C" behind it does not.
  EXPECT_EQ(s->MeshCount, 2);
  EXPECT_EQ(s->Meshes[2].MeshName, "");
}

TEST(Load3ds, MissingOrEmptyFileGivesNoMeshes) {
  TempDir dir;
  WriteFileBytes(dir / "empty.3ds", "");
  for (std::string name : {dir / "absent.3ds", dir / "empty.3ds"}) {
    ScenePtr s = NewScene();
    // Loading reports success even when there is nothing to read; only the counts show it.
    EXPECT_TRUE(LoadScene3DS(*s, name));
    EXPECT_EQ(s->MeshCount, 0) << name;
    EXPECT_EQ(s->FrameCount, 0) << name;
  }
}

TEST(Load3ds, ReadsTheFileThroughItsName) {
  TempDir dir;
  WriteFileBytes(dir / "one.3ds", Main(SimpleObject("Disk", Triangle, OneFace)));
  ScenePtr s = NewScene();
  LoadScene3DS(*s, dir / "one.3ds");
  ASSERT_EQ(s->MeshCount, 1);
  EXPECT_EQ(s->Meshes[1].MeshName, "Disk");
}

TEST(Load3ds, BrokenChunksEndTheirLevel) {
  // With a good object before the broken chunk and another after it, a count of 1 means the level
  // ended there: 2 would mean the broken chunk was stepped over, 0 that the earlier object was
  // lost.
  std::string good = SimpleObject("Good", Triangle, OneFace);
  std::string later = SimpleObject("Later", Triangle, OneFace);
  // A length of 3 is less than the header's own six bytes, so following it would land inside the
  // same chunk.
  std::string tooShort = U16(0x4000) + U32(3) + "Bad";
  // The explicit count of 4 keeps the zero byte that ends the name.
  std::string tooLong = U16(0x4000) + U32(100000) + std::string("Bad\0", 4);
  struct Case {
    const char* What;
    std::string File;
    int32_t Meshes;
  } cases[] = {
      {"length below the header", Main(good + tooShort + later), 1},
      {"length past the parent", Main(good + tooLong + later), 1},
      {"main chunk longer than the file", U16(0x4D4D) + U32(1000) + Chunk(0x3D3D, good), 0},
      {"trailing bytes after the main chunk", Main(good) + "xyz", 1},
      {"truncated header", Main(good).substr(0, 4), 0},
      {"name without its zero byte", Main(Chunk(0x4000, "NoEnd")), 0},
      {"light shorter than its position", Main(Named("L", Chunk(0x4600, "abc"))), 0},
  };
  for (const Case& c : cases) {
    ScenePtr s = SceneFrom(c.File);
    EXPECT_EQ(s->MeshCount, c.Meshes) << c.What;
  }
}

TEST(Load3ds, DeepNestingDoesNotOverflowTheStack) {
  // 100 000 editor chunks, each holding the next, and a mesh at the bottom.
  const std::string inner = SimpleObject("Deep", Triangle, OneFace);
  const uint32_t levels = 100000;
  std::string file;
  // The headers are written outermost first, each length covering the headers still to come and
  // the object. Nesting calls of Chunk instead would copy the growing string 100 000 times.
  for (uint32_t i = 0; i < levels; ++i) file += U16(i ? 0x3D3D : 0x4D4D) + U32(6 * (levels - i) + uint32_t(inner.size()));
  ScenePtr s = SceneFrom(file + inner);
  EXPECT_EQ(s->MeshCount, 0);  // beyond MaxChunkDepth levels nothing is entered
}

TEST(Load3ds, AtMostFiftyMeshes) {
  std::string objects;
  // Five objects more than the scene holds.
  for (int i = 0; i < 55; ++i) objects += SimpleObject("M" + std::to_string(i), Triangle, OneFace);
  ScenePtr s = SceneFrom(Main(objects));
  ASSERT_EQ(s->MeshCount, MaxMeshes);
  // The names count from 0 and the meshes from 1, so the first fifty are kept and the last of them
  // is M49.
  EXPECT_EQ(s->Meshes[50].MeshName, "M49");
}

TEST(Load3ds, CountsLargerThanTheirChunkAreCut) {
  // 1000 vertices and 500 faces announced, two vertices and one face present.
  std::string vertices = Chunk(0x4110, U16(1000) + F32(1) + F32(2) + F32(3) + F32(4) + F32(5) + F32(6) + "zz");
  std::string faces = Chunk(0x4120, U16(500) + U16(0) + U16(1) + U16(1) + U16(7));
  ScenePtr s = SceneFrom(Main(Named("Liar", TriMesh(vertices + faces))));
  ASSERT_EQ(s->MeshCount, 1);
  const MeshRecord& m = s->Meshes[1];
  EXPECT_EQ(MeshVertexCount(m), 2u);
  EXPECT_EQ(MeshFaceCount(m), 1u);
  // Sized by the cut count, 2 × 24 bytes, not by the 1000 announced.
  EXPECT_EQ(m.ViewBuffer.Size, 48u);
  EXPECT_EQ(StoredVertex(m, 1).y, 6);  // swapped within the vertices that are there
  EXPECT_EQ(m.VertexBlock.Size, 2u + 24 + 2);  // the block keeps the whole payload
}

TEST(Load3ds, MissingOrShortLocalAxesGiveIdentity) {
  // Twelve floats need 48 bytes, so 47 is one short. The bytes are not zero, so that axes read in
  // part would show in the matrix.
  for (std::string axes : {std::string(), Chunk(0x4160, std::string(47, '\1'))}) {
    ScenePtr s = SceneFrom(Main(Named("NoAxes", TriMesh(Vertices(Triangle) + Faces(OneFace) + axes))));
    ASSERT_EQ(s->MeshCount, 1);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(s->Meshes[1].MeshMatrix[k], IdentityMatrix[k]);
  }
}

TEST(Load3ds, ReloadingReleasesTheOldMeshes) {
  ScenePtr s = SceneFrom(Main(SimpleObject("A", Triangle, OneFace) + SimpleObject("B", Triangle, OneFace)));
  // The same scene is loaded again with fewer meshes than before, which leaves slot 2 without a
  // successor.
  LoadScene3DSData(*s, BlockOf(Main(SimpleObject("C", Triangle, OneFace))), "again.3ds");
  ASSERT_EQ(s->MeshCount, 1);
  EXPECT_EQ(s->Meshes[1].MeshName, "C");
  // Slot 2 lies beyond the new count; its empty block shows that the old mesh was released and not
  // just left uncounted.
  EXPECT_TRUE(IsEmpty(s->Meshes[2].VertexBlock));
}
