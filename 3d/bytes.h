// 3d/bytes.h: little-endian numbers read from file bytes, whatever the host's byte order.
#pragma once
#include <cstdint>
#include <cstring>

inline uint16_t ReadU16LE(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t ReadU32LE(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline float ReadFloatLE(const uint8_t* p) {
  const uint32_t bits = ReadU32LE(p);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
