// 3d/load3ds.cpp: the chunk walker over a 3DS file in memory and the mesh loader built on it.
#include "3d/load3ds.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "3d/bytes.h"
#include "gfx/options.h"
#include "image/wholefile.h"
#include "platform/pc/files.h"
#include "platform/pc/output.h"

namespace {
// Per-chunk trace lines; off in this build.
constexpr bool Verbose = false;

// The mesh and light chunks sit inside a named object chunk; the vertex list, face list and local
// axes sit inside the mesh chunk. The loader's lookups depend on this nesting.
constexpr uint16_t NamedObjectId = 0x4000;
constexpr uint16_t MaterialGroupId = 0x4130;
constexpr uint16_t LightId = 0x4600;
constexpr uint16_t MeshId = 0x4100;
constexpr uint16_t VertexListId = 0x4110;
constexpr uint16_t FaceListId = 0x4120;
constexpr uint16_t LocalAxesId = 0x4160;

// The loader's trace: the null device, open from the unit's start-up to the program's end.
std::FILE* TraceSink = nullptr;

// Clearing the pointer makes a second call harmless and turns later Trace calls into no-ops.
void CloseTraceSink() {
  if (TraceSink) std::fclose(TraceSink);
  TraceSink = nullptr;
}

void Trace(std::string_view text) {
  if (TraceSink) std::fwrite(text.data(), 1, text.size(), TraceSink);
}

bool IsContainer(uint16_t id) {
  return std::find(std::begin(ContainerChunkIds), std::end(ContainerChunkIds), id) !=
         std::end(ContainerChunkIds);
}
}  // namespace

ChunkReader::~ChunkReader() { FreeBlock(FileData); }

bool ChunkReader::Init(std::string_view fileName) { return InitWithData(ReadWholeFile(fileName), fileName); }

// The reader takes over data: the destructor or the next InitWithData frees it, so the caller must
// not. The block held before is freed first.
bool ChunkReader::InitWithData(MemoryBlock data, std::string_view fileName) {
  FreeBlock(FileData);
  FileName = Text255(fileName);
  FileData = data;
  Visitor = nullptr;
  Extract = false;
  SearchName.clear();
  Hits = 0;
  CurrentId = 0;
  Result = EmptyBlock;
  return true;
}

// Resets what one search leaves behind, except IdCount, which Find zeroes itself. The old Result
// is dropped, not freed, because it belongs to whoever received it.
void ChunkReader::Prepare(uint16_t id, std::string_view name, int32_t hits,
                          void (ChunkReader::*visitor)(), bool extract) {
  CurrentId = 0;
  Result = EmptyBlock;
  Visitor = visitor;
  Extract = extract;
  SearchName = Text255(name);
  Hits = hits;
  SearchId = id;
}

// With an empty name this counts the chunks of the ID; with a name the walk stops at the first
// match, so the answer is 0 or 1.
int32_t ChunkReader::Count(uint16_t id, std::string_view name) {
  Prepare(id, name, 0, &ChunkReader::CountVisitor, false);
  Walk();
  return Hits;
}

// Gives the position, from 1, of the first chunk of this ID with that name, usable as n for
// GetNth. If the name never turns up, the result is the number of chunks of the ID that were
// passed.
int32_t ChunkReader::Find(uint16_t id, std::string_view name) {
  Prepare(id, name, 0, &ChunkReader::CountVisitor, false);
  IdCount = 0;
  Walk();
  return IdCount;
}

// The name is the one read last before the walk stopped, so a mesh chunk yields the name of the
// object around it. With fewer than n matches it is the last name in the walk.
std::string ChunkReader::GetNthName(uint16_t id, int32_t n) {
  Prepare(id, {}, n, &ChunkReader::HitVisitor, false);
  Walk();
  return CurrentName;
}

// The block returned is a fresh copy that the caller frees; it is empty when there is no n-th
// match. n counts from 1.
MemoryBlock ChunkReader::GetNth(uint16_t id, int32_t n) {
  Prepare(id, {}, n, &ChunkReader::HitVisitor, true);
  return Walk();
}

MemoryBlock ChunkReader::GetByName(uint16_t id, std::string_view name) {
  Prepare(id, name, 1, &ChunkReader::HitVisitor, true);
  return Walk();
}

void ChunkReader::ListObjects() {
  Prepare(NamedObjectId, {}, 0, &ChunkReader::ListVisitor, false);
  Walk();
}

void ChunkReader::TraceChunk() {
  if constexpr (Verbose) {
    std::string line(size_t(Depth) * 2, ' ');
    std::string label = "  BlockID:   ";
    label.resize(20, ' ');
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%08X" "h  BlockSize: %6" PRIu32, unsigned(CurrentId),
                  ChunkLength);
    line += label + numbers;
    if (!CurrentName.empty()) line += " " + CurrentName;
    Trace(line + "\n");
  }
}

// Moves Position past the data that precedes a chunk's children. With "Box" at 100 the zero byte
// is at 103, so children start at 104. A name over 255 bytes is cut, but Position still passes all
// of it.
void ChunkReader::ReadChunkPrefix() {
  const uint8_t* data = FileData.Data;
  if (CurrentId == NamedObjectId || CurrentId == MaterialGroupId) {
    uint32_t end = Position;
    while (end < LevelEnd && data[end] != 0) ++end;
    CurrentName.assign(reinterpret_cast<const char*>(data + Position), std::min<uint32_t>(end - Position, 255));
    Position = end < LevelEnd ? end + 1 : LevelEnd;  // past the zero byte, never past the chunk
  } else if (CurrentId == LightId) {
    Position = LevelEnd - Position >= 12 ? Position + 12 : LevelEnd;
  }
}

// Walks the sibling chunks from Position to LevelEnd, recursing through the visitor. Nested levels
// overwrite Position and LevelEnd, so this level keeps its own start, end and next in locals.
void ChunkReader::WalkLevel() {
  Depth += 1;
  uint32_t start = Position;
  const uint32_t end = LevelEnd;
  while (start <= end && end - start >= 6) {
    Position = start;
    CurrentId = ReadU16LE(FileData.Data + Position);
    Position += 2;
    uint32_t length = ReadU32LE(FileData.Data + Position);
    Position += 4;
    // The length includes the 6 header bytes. Less than 6 could stop the walk advancing; more than
    // what is left would run past the parent. The check also keeps start + length from
    // overflowing.
    if (length < 6 || length > end - start) break;  // a broken chunk ends this level
    ChunkLength = length;
    uint32_t next = start + length;
    LevelEnd = next;
    ReadChunkPrefix();
    if (!Found && Visitor) (this->*Visitor)();
    // On a find each level leaves at once, so Position and LevelEnd still mark the matched chunk's
    // contents for Walk to copy.
    if (next == end || Found) break;
    start = next;
  }
  Depth -= 1;
}

MemoryBlock ChunkReader::Walk() {
  CurrentName.clear();
  Found = false;
  Depth = 0;
  Trace("Loading -------- 3DS Hiearchy\n");
  Trace(FileName + "\n");
  LevelEnd = FileData.Size;
  Position = 0;
  WalkLevel();
  if (Extract) {
    if (Found) {
      // From after the header and any name or light prefix to the chunk's end.
      Result = AllocateBlock(LevelEnd - Position);
      if (Result.Size) std::memcpy(Result.Data, FileData.Data + Position, Result.Size);
      char line[80];
      std::snprintf(line, sizeof line, "Object loaded and in memory at offset %08" PRIX32 "\n",
                    uint32_t(reinterpret_cast<uintptr_t>(Result.Data)));
      Trace(line);
    } else {
      Result = EmptyBlock;
    }
  }
  return Result;
}

// Children of a chunk that is not a match: containers are entered, except that a search for a
// mesh-part ID (bit 14 set) stays out of the keyframer and material chunks.
void ChunkReader::Descend() {
  if (!IsContainer(CurrentId) || Depth >= MaxChunkDepth) return;
  // Searching for 0x4100, chunk 0xB000 lacks bit 14 and 0xB000 & 0x3D3D is 0x3000, so it is
  // skipped; 0x3D3D lacks the bit too but passes the mask test.
  if ((SearchId & 0x4000) && !(CurrentId & 0x4000) && (CurrentId & 0x3D3D) != 0x3D3D) return;
  WalkLevel();
}

// IdCount counts chunks of the ID whatever their name, Hits those whose name fits too. A match is
// not entered, so chunks nested in it go uncounted.
void ChunkReader::CountVisitor() {
  TraceChunk();
  if (CurrentId == SearchId) IdCount += 1;
  if (CurrentId == SearchId && (SearchName.empty() || CurrentName == SearchName)) {
    Hits += 1;
    if (CurrentName == SearchName) Found = true;
    return;
  }
  Descend();
}

// Hits counts down from n and the walk ends when it reaches 0.
void ChunkReader::HitVisitor() {
  TraceChunk();
  if (CurrentId == SearchId && (SearchName.empty() || CurrentName == SearchName)) {
    Hits -= 1;
    if (Hits == 0) {
      Trace("Block Found, success\n");
      Found = true;
    } else {
      Trace("Block Found, " + std::to_string(Hits) + " hits left\n");
    }
    return;
  }
  Descend();
}

void ChunkReader::ListVisitor() {
  TraceChunk();
  if (CurrentId == SearchId) {
    WriteLine("OBJECT: " + CurrentName);
  } else if (IsContainer(CurrentId) && Depth < MaxChunkDepth) {
    // Entered directly, not through Descend, so bit 14 of the search ID keeps no container out of
    // the listing.
    WalkLevel();
  }
}

namespace {
// Rows 0 … 2 from the X, Y and Z axes and the origin, y and z exchanged like the vertices.
Matrix4 LocalAxesMatrix(const MemoryBlock& axes) {
  Matrix4 m = IdentityMatrix;
  if (axes.Size < 48) return m;  // no usable local axes
  float a[12];
  for (int k = 0; k < 12; ++k) a[k] = ReadFloatLE(axes.Data + 4 * k);
  const float *x = a, *y = a + 3, *z = a + 6, *o = a + 9;
  // Both the axes and their components are exchanged, so identity axes stay identity; an origin of
  // (5, 6, 7) becomes the translation 5, 7, 6. Row 3 stays as in IdentityMatrix.
  float rows[3][4] = {{x[0], x[2], x[1], o[0]}, {z[0], z[2], z[1], o[2]}, {y[0], y[2], y[1], o[1]}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m.M[4 * r + c] = rows[r][c];
  return m;
}
}  // namespace

// fileData passes to the local reader and is freed on return. An empty block gives a scene without
// meshes and still returns true.
bool LoadScene3DSData(Scene3D& scene, MemoryBlock fileData, std::string_view fileName) {
  ChunkReader reader;
  reader.InitWithData(fileData, fileName);
  ReleaseScene3D(scene);
  scene.MeshCount = std::clamp(reader.Count(MeshId, {}), 0, MaxMeshes);
  scene.RollOffset = 0.0f;
  for (int32_t i = 1; i <= scene.MeshCount; ++i) {
    MeshRecord& mesh = scene.Meshes[i];
    mesh.MeshName = reader.GetNthName(MeshId, i);
    // The mesh's position among the mesh chunks also selects its face list, vertex list and axes
    // below, which relies on each earlier mesh holding exactly one of each.
    int32_t n = reader.Find(MeshId, mesh.MeshName);
    mesh.FaceBlock = reader.GetNth(FaceListId, n);
    mesh.VertexBlock = reader.GetNth(VertexListId, n);
    const uint32_t vertices = VerticesInBlock(mesh.VertexBlock);
    for (uint32_t j = 0; j < vertices; ++j) {
      // Vertices follow a 2-byte count, 12 bytes each. Swapping bytes 4–7 with 8–11 turns (1, 2,
      // 3) into (1, 3, 2); memcpy is used as the floats are not 4-byte aligned.
      uint8_t* v = mesh.VertexBlock.Data + 2 + 12 * j;
      uint8_t y[4];
      std::memcpy(y, v + 4, 4);
      std::memcpy(v + 4, v + 8, 4);
      std::memcpy(v + 8, y, 4);
    }
    MemoryBlock axes = reader.GetNth(LocalAxesId, n);
    mesh.MeshMatrix = LocalAxesMatrix(axes);
    FreeBlock(axes);
    mesh.ViewBuffer = AllocateBlock(24 * vertices);
    std::fill(std::begin(mesh.FrameMatrices), std::end(mesh.FrameMatrices), Matrix4{});
    scene.FrameCount = -1;
  }
  return true;
}

bool LoadScene3DS(Scene3D& scene, std::string_view fileName) {
  return LoadScene3DSData(scene, ReadWholeFile(fileName), fileName);
}

void Scene3dsUnitStartup() {
  // A repeated call keeps the open sink and does not register its closing again.
  if (!TraceSink) {
    TraceSink = OpenDosFile("NUL", Verbose ? "w" : "a");
    AtProgramExit(CloseTraceSink);
  }
  UnitBanner("3DS 'Newer' unit used", 2);
}
