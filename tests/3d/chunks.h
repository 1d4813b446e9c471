// tests/3d/chunks.h: tiny hand-built 3DS chunk files and track files for the 3D tests.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "3d/load3ds.h"
#include "3d/math.h"
#include "3d/scene3d.h"
#include "gfx/block.h"

// Builds 3DS files and track files as byte strings, from the number helpers, which put the low
// byte first, up to Main and Track, which give whole files. Each chunk helper takes the finished
// bytes of its children, so a nest is built from the inside out and the lengths come out right by
// themselves. SceneFrom copies such a string into a memory block and runs the loader on it, giving
// a scene that cleans up after itself.
inline std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
inline std::string U32(uint32_t v) { return U16(uint16_t(v & 0xFFFF)) + U16(uint16_t(v >> 16)); }
inline std::string F32(float f) {
  uint32_t u;
  // Copies the bit pattern, not the value: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
  std::memcpy(&u, &f, 4);
  return U32(u);
}

// The length counts the six header bytes too, so an empty body gives 6. A test that needs a wrong
// length writes the header by hand.
inline std::string Chunk(uint16_t id, const std::string& body) { return U16(id) + U32(uint32_t(6 + body.size())) + body; }
inline std::string Named(const std::string& name, const std::string& children) {
  // The zero byte is added by count, since appending the literal "\0" would add nothing.
  return Chunk(0x4000, name + std::string(1, '\0') + children);
}
inline std::string Vertices(const std::vector<Vec3>& v) {
  std::string body = U16(uint16_t(v.size()));
  for (const Vec3& p : v) body += F32(p.x) + F32(p.y) + F32(p.z);
  return Chunk(0x4110, body);
}
using Face = std::array<uint16_t, 4>;  // a, b, c, edge flags
inline std::string Faces(const std::vector<Face>& faces, const std::string& children = {}) {
  std::string body = U16(uint16_t(faces.size()));
  for (const Face& f : faces) body += U16(f[0]) + U16(f[1]) + U16(f[2]) + U16(f[3]);
  return Chunk(0x4120, body + children);
}
inline std::string Axes(const std::array<float, 12>& a) {
  std::string body;
  for (float f : a) body += F32(f);
  return Chunk(0x4160, body);
}
inline std::string TriMesh(const std::string& children) { return Chunk(0x4100, children); }
// An object with one triangle mesh: its vertices, one face per entry, identity axes at origin o.
inline std::string SimpleObject(const std::string& name, const std::vector<Vec3>& v, const std::vector<Face>& f,
                                Vec3 o = {}) {
  return Named(name, TriMesh(Vertices(v) + Faces(f) + Axes({1, 0, 0, 0, 1, 0, 0, 0, 1, o.x, o.y, o.z})));
}
inline std::string Main(const std::string& editor, const std::string& after = {}) {
  // What is passed as `after` lands beside the editor chunk, not inside it.
  return Chunk(0x4D4D, Chunk(0x0002, U32(3)) + Chunk(0x3D3D, editor) + after);
}

inline MemoryBlock BlockOf(const std::string& bytes) {
  MemoryBlock b = AllocateBlock(uint32_t(bytes.size()));
  if (b.Size) std::memcpy(b.Data, bytes.data(), bytes.size());
  return b;
}

// A scene in a unique_ptr whose deleter releases the mesh blocks.
struct SceneDeleter {
  void operator()(Scene3D* s) const {
    // The release reads the scene, so it has to come before the delete.
    ReleaseScene3D(*s);
    delete s;
  }
};
using ScenePtr = std::unique_ptr<Scene3D, SceneDeleter>;
inline ScenePtr NewScene() { return ScenePtr(new Scene3D()); }
inline ScenePtr SceneFrom(const std::string& file) {
  ScenePtr s = NewScene();
  LoadScene3DSData(*s, BlockOf(file), "test.3ds");
  return s;
}

// Track file: F, B, 4 bytes, blocks (name field + matrices), camera keys.
struct TrackBlock {
  std::string Name;
  std::vector<Matrix4> Frames;
  std::string NameTail = {};  // bytes after the name inside the 64-byte field (zeros when empty)
};
inline std::string NameField(const std::string& name, const std::string& tail = {}) {
  std::string f = std::string(1, char(name.size())) + name + tail;
  // Pads with zeros or cuts to 64 bytes: "Cam" becomes 3, C, a, m and 60 zeros.
  f.resize(64, '\0');
  return f;
}
inline std::string MatrixBytes(const Matrix4& m) {
  std::string s;
  for (float f : m.M) s += F32(f);
  return s;
}
inline std::string KeyBytes(const CameraKey& k) {
  return F32(k.Eye.x) + F32(k.Eye.y) + F32(k.Eye.z) + F32(k.Target.x) + F32(k.Target.y) + F32(k.Target.z) +
         F32(k.Roll) + F32(k.Unused);
}
inline std::string Track(int32_t frames, const std::vector<TrackBlock>& blocks, const std::vector<CameraKey>& keys) {
  // The frame count is written as given and not checked against the matrices or keys, so the
  // caller keeps them in step.
  std::string s = U32(uint32_t(frames)) + U32(uint32_t(blocks.size())) + U32(0xDEADBEEF);
  for (const TrackBlock& b : blocks) {
    s += NameField(b.Name, b.NameTail);
    for (const Matrix4& m : b.Frames) s += MatrixBytes(m);
  }
  for (const CameraKey& k : keys) s += KeyBytes(k);
  return s;
}
