// 3d/load3ds.h: the chunk reader and the 3DS scene loader; the 3DS unit's start-up.
//
// A 3DS file is a tree of chunks: a 16-bit ID, a 32-bit length counting the 6-byte header, the
// chunk's own data and its children. The reader walks the tree depth first in file order and
// lets a visitor count, locate or copy out chunks by ID and by the name of the owning object.
// Malformed files never make it read outside the file: a chunk shorter than its header or
// longer than its parent ends the walk of that level, names and skipped bytes stop at the
// chunk's end, and nesting deeper than MaxChunkDepth is not entered.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "3d/scene3d.h"
#include "gfx/block.h"

// The chunks a walk descends into, in this order.
inline constexpr uint16_t ContainerChunkIds[12] = {0x4D4D, 0x3D3D, 0xB000, 0xAFFF, 0x7012, 0x7011,
                                                   0x7020, 0x4130, 0x4000, 0x4100, 0x4600, 0xB002};
inline constexpr int32_t MaxChunkDepth = 64;

class ChunkReader {
 public:
  MemoryBlock FileData;
  std::string FileName;
  std::string SearchName;   // object name a match must have; empty matches any
  uint16_t SearchId = 0;
  uint16_t CurrentId = 0;
  int32_t IdCount = 0;      // chunks with SearchId visited so far
  int32_t Hits = 0;         // matches counted, or matches still to skip
  MemoryBlock Result;       // chunk copied out by the last walk (owned by the caller)
  void (ChunkReader::*Visitor)() = nullptr;
  bool Extract = false;
  bool Found = false;
  std::string CurrentName;  // the last object or material-group name read
  uint32_t Position = 0;
  int32_t Depth = 0;
  uint32_t ChunkLength = 0;
  uint32_t LevelEnd = 0;

  ChunkReader() = default;
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;
  virtual ~ChunkReader();

  // The first matching payload, or EmptyBlock.
  virtual MemoryBlock GetByName(uint16_t id, std::string_view name);
  // The payload of the n-th chunk with that ID, or EmptyBlock when there are fewer.
  virtual MemoryBlock GetNth(uint16_t id, int32_t n);
  // One "OBJECT: " line on standard output for every named object.
  virtual void ListObjects();
  virtual void TraceChunk();
  virtual void ReadChunkPrefix();
  virtual void WalkLevel();
  virtual MemoryBlock Walk();

  // Reads the whole file (EmptyBlock when it cannot be opened). Always true.
  bool Init(std::string_view fileName);
  // The same with the file's bytes already in memory; the reader takes the block.
  bool InitWithData(MemoryBlock data, std::string_view fileName);
  // Chunks with that ID whose current name is name (all of them for an empty name).
  int32_t Count(uint16_t id, std::string_view name);
  // 1-based rank of the first chunk with that ID owned by name; else the number of such chunks.
  int32_t Find(uint16_t id, std::string_view name);
  // The name of the object owning the n-th chunk with that ID.
  std::string GetNthName(uint16_t id, int32_t n);

  void CountVisitor();
  void HitVisitor();
  void ListVisitor();

 private:
  void Descend();
  void Prepare(uint16_t id, std::string_view name, int32_t hits, void (ChunkReader::*visitor)(),
               bool extract);
};

// Fills the scene's meshes from the 3DS file: names, vertex and face lists, local axes; at most
// MaxMeshes. RollOffset 0.0; FrameCount −1 once a mesh is loaded. A file that cannot be opened
// or holds no mesh gives MeshCount 0. Always true.
bool LoadScene3DS(Scene3D& scene, std::string_view fileName);
// The same from the file's bytes (the loader takes the block); used by the fuzzer.
bool LoadScene3DSData(Scene3D& scene, MemoryBlock fileData, std::string_view fileName);

// Start-up of the 3DS unit: opens its trace sink on the null device and announces itself.
void Scene3dsUnitStartup();
