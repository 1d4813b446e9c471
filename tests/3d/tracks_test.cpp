// tests/3d/tracks_test.cpp: track files placed by mesh name, their size, and the broken ones.
#include <gtest/gtest.h>

#include "3d/tracks.h"
#include "tests/3d/chunks.h"
#include "tests/support/support.h"

namespace {
// Builds track files in memory, loads them into small scenes and checks where the frames and
// camera keys end up. A file is a 12-byte header, then one block per mesh (a 64-byte name field
// and its matrices), then the camera keys. The matrices and keys carry numbers that tell which
// mesh and frame they came from, so a misplaced block shows as a wrong value. Tests of well-formed
// data mostly pass bytes to Load; those of files and run-time errors go through LoadTracks.
const std::vector<Vec3> Triangle = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};

Matrix4 Marked(float mark) {
  Matrix4 m = IdentityMatrix;
  m[3] = mark;
  return m;
}
// Frame f is marked base + f, so with base 200 a value of 201 can be traced to frame 1 of that
// block.
std::vector<Matrix4> Frames(int n, float base) {
  std::vector<Matrix4> v;
  for (int f = 0; f < n; ++f) v.push_back(Marked(base + f));
  return v;
}
std::vector<CameraKey> Keys(int n) {
  std::vector<CameraKey> v;
  for (int f = 0; f < n; ++f) v.push_back(CameraKey{{float(f), 0, -100}, {0, 0, 0}, float(10 * f), 0});
  return v;
}
// The meshes get indices 1, 2 and 3 in this order, which the tests below rely on.
ScenePtr ThreeMeshes() {
  return SceneFrom(Main(SimpleObject("Stairs", Triangle, {}) + SimpleObject("Rail", Triangle, {}) +
                        SimpleObject("Post", Triangle, {})));
}
bool Load(Scene3D& s, const std::string& bytes) {
  return LoadTracksData(s, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
}  // namespace

TEST(Tracks, OneMeshThreeFramesIs364Bytes) {
  ScenePtr s = SceneFrom(Main(SimpleObject("Solo", Triangle, {})));
  std::string file = Track(3, {{"Solo", Frames(3, 100)}}, Keys(3));
  // 12 for the header, 64 for the name, 3 · 64 for the matrices and 3 · 32 for the camera keys
  // make 364.
  ASSERT_EQ(file.size(), 364u);
  TempDir dir;
  WriteFileBytes(dir / "solo.vuc", file);
  LoadTracks(*s, dir / "solo.vuc");
  EXPECT_EQ(s->FrameCount, 3);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(s->Meshes[1].FrameMatrices[f][3], 100 + f);
    EXPECT_EQ(s->Meshes[1].FrameMatrices[f][0], 1);
    EXPECT_EQ(s->CameraTrack[f].Eye.x, f);
    EXPECT_EQ(s->CameraTrack[f].Eye.z, -100);
    EXPECT_EQ(s->CameraTrack[f].Roll, 10 * f);
  }
  EXPECT_EQ(s->Meshes[1].FrameMatrices[3][0], 0);  // beyond F nothing is written
}

TEST(Tracks, NoMeshBlocks) {
  ScenePtr s = ThreeMeshes();
  ASSERT_TRUE(Load(*s, Track(2, {}, Keys(2))));
  EXPECT_EQ(s->FrameCount, 2);
  EXPECT_EQ(s->CameraTrack[1].Eye.x, 1);
  // A loaded frame would have 1 in element 0, so 0 shows that the table was left untouched.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(s->Meshes[i].FrameMatrices[0][0], 0) << i;
}

TEST(Tracks, BlocksArePlacedByName) {
  ScenePtr s = ThreeMeshes();
  // Out of order, one name with bytes after it in its field, one name that matches nothing.
  ASSERT_TRUE(Load(*s, Track(2,
                             {{"Post", Frames(2, 300)},
                              {"Nobody", Frames(2, 900)},
                              {"Stairs", Frames(2, 100), std::string(58, '\xAB')},
                              {"Rail", Frames(2, 200)}},
                             Keys(2))));
  EXPECT_EQ(s->Meshes[1].FrameMatrices[1][3], 101);
  EXPECT_EQ(s->Meshes[2].FrameMatrices[1][3], 201);
  EXPECT_EQ(s->Meshes[3].FrameMatrices[0][3], 300);
  EXPECT_EQ(s->CameraTrack[1].Roll, 10);
  EXPECT_EQ(FindMesh(*s, "Rail"), 2);
  // Names must match in case and in full length; a prefix is not enough, and 0 stands for no
  // match.
  EXPECT_EQ(FindMesh(*s, "rail"), 0);
  EXPECT_EQ(FindMesh(*s, "Rai"), 0);
}

TEST(Tracks, MoreFramesThanTheTablesHold) {
  ScenePtr s = ThreeMeshes();
  const int frames = MaxFrames + 5;
  ASSERT_TRUE(Load(*s, Track(frames, {{"Rail", Frames(frames, 0)}, {"Post", Frames(frames, 1000)}}, Keys(frames))));
  EXPECT_EQ(s->FrameCount, MaxFrames);
  EXPECT_EQ(s->Meshes[2].FrameMatrices[MaxFrames - 1][3], MaxFrames - 1);
  // The frames past the tables were stepped over: the next block and the camera keep their places.
  EXPECT_EQ(s->Meshes[3].FrameMatrices[0][3], 1000);
  EXPECT_EQ(s->CameraTrack[MaxFrames - 1].Eye.x, MaxFrames - 1);
}

TEST(Tracks, NegativeFrameCountReadsNoFrames) {
  ScenePtr s = ThreeMeshes();
  // The block is a name field with no matrices after it, and no camera keys follow: a count of −7
  // has to be read as 0 for the file to fit.
  ASSERT_TRUE(Load(*s, Track(-7, {{"Rail", {}}}, {})));
  EXPECT_EQ(s->FrameCount, 0);
  EXPECT_EQ(s->Meshes[2].FrameMatrices[0][0], 0);
}

TEST(Tracks, LengthByteAbove63StaysInTheField) {
  ScenePtr s = SceneFrom(Main(SimpleObject(std::string(63, 'n'), Triangle, {})));
  std::string file = Track(1, {}, Keys(1));
  // The length byte says 200, but the field has room for 63 characters. Taking 200 at its word
  // would run into the matrix that follows, and the name would not match.
  std::string field = std::string(1, char(200)) + std::string(63, 'n');
  file.insert(12, field + MatrixBytes(Marked(5)));
  // The block was inserted by hand after the header, so the block count at offset 4 must be raised
  // from 0 to match; setting its low byte is enough.
  file[4] = 1;  // B = 1
  ASSERT_TRUE(Load(*s, file));
  EXPECT_EQ(s->Meshes[1].FrameMatrices[0][3], 5);
}

TEST(Tracks, FileThatEndsEarlyOrIsMissingIsARunTimeError) {
  ScenePtr s = ThreeMeshes();
  TempDir dir;
  std::string whole = Track(3, {{"Rail", Frames(3, 0)}}, Keys(3));
  WriteFileBytes(dir / "short.vuc", whole.substr(0, whole.size() - 1));
  WriteFileBytes(dir / "header.vuc", whole.substr(0, 2));
  // The header promises 2147483647 frames and nothing follows, so the size must be checked against
  // the count without being misled by its magnitude.
  WriteFileBytes(dir / "huge.vuc", Track(0x7FFFFFFF, {}, {}));
  for (std::string name : {dir / "short.vuc", dir / "header.vuc", dir / "huge.vuc", dir / "absent.vuc"}) {
    // LoadTracks ends the process with code 2 on these files, so each call runs inside
    // RunCaptured, which reports the exit to the test.
    RunResult r = RunCaptured([&] { LoadTracks(*s, name); });
    EXPECT_TRUE(r.Exited) << name;
    EXPECT_EQ(r.Code, 2) << name;
  }
}
