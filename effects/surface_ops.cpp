// effects/surface_ops.cpp: the whole-surface operations: what of the surfaces each pass covers, the pass itself by the kernel set in use.
//
// The passes are the entries of effects/kernels.h: the plain loops of effects/portable_kernels.cpp
// or those of the AVX2 or AVX-512 set, whichever the start-up chose.
#include "effects/surface_ops.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "effects/extent.h"
#include "effects/kernels.h"

void CombineFrame(Surface& screen, const Surface& work) {
  EffectKernelSets.Active().CombineTrail(screen.Pixels.Data, work.Pixels.Data, SharedBytes(screen, work));
}

void MapBytes(Surface& destination, const Surface& source, const ByteTable& table) {
  EffectKernelSets.Active().MapBytes(destination.Pixels.Data, source.Pixels.Data, SharedBytes(destination, source),
                                     table);
}

void MapChannels(Surface& destination, const Surface& source, const ByteTable& blue, const ByteTable& green,
                 const ByteTable& red) {
  EffectKernelSets.Active().MapChannels(destination.Pixels.Data, source.Pixels.Data,
                                        SharedPixels(destination, source), blue, green, red);
}

void AddSaturated(Surface& destination, const Surface& source) {
  uint8_t* d = destination.Pixels.Data;
  EffectKernelSets.Active().AddColours(d, d, source.Pixels.Data, SharedPixels(destination, source));
}

void AddSaturatedOver(Surface& destination, const Surface& picture, const Surface& light) {
  // What the copy moves (as CopySurface) and what the addition covers; the fused pass takes the
  // pixels both do, and whichever of the two reaches further finishes alone, the copy first.
  const uint32_t copied = std::min({picture.FrameBytes, picture.Pixels.Size, destination.Pixels.Size});
  const uint32_t added = SharedPixels(destination, light);
  uint8_t* d = destination.Pixels.Data;
  const uint8_t* a = picture.Pixels.Data;
  const uint8_t* b = light.Pixels.Data;
  const EffectKernels& k = EffectKernelSets.Active();
  // The light must be read before the copy overwrites it: a light that is the destination
  // itself takes the two passes.
  const uint32_t both = b == d || !a ? 0 : std::min(copied / 4, added);
  if (both) k.AddColours(d, a, b, both);
  if (copied > 4 * both) std::memmove(d + 4 * both, a + 4 * both, copied - 4 * both);
  if (added > both) k.AddColours(d + 4 * size_t(both), d + 4 * size_t(both), b + 4 * size_t(both), added - both);
}

void AddIndexedLight(Surface& destination, const Surface& source) {
  // The palette as colours to add: entries the source does not hold whole are black, fourth bytes 0.
  alignas(16) uint8_t light[256 * 4] = {};
  if (source.AuxData.Data)
    std::memcpy(light, source.AuxData.Data, std::min<uint32_t>(source.AuxData.Size / 4 * 4, sizeof light));
  for (size_t e = 0; e < 256; ++e) light[4 * e + 3] = 0;
  EffectKernelSets.Active().AddLight(destination.Pixels.Data, source.Pixels.Data, LightPixels(destination, source),
                                     light);
}

void AddGreyLight(Surface& destination, const Surface& grey) {
  EffectKernelSets.Active().AddGrey(destination.Pixels.Data, grey.Pixels.Data, LightPixels(destination, grey));
}

void AddMappedGreyLight(Surface& destination, const Surface& grey, const ByteTable& ramp) {
  EffectKernelSets.Active().AddMappedGrey(destination.Pixels.Data, grey.Pixels.Data, LightPixels(destination, grey),
                                          ramp);
}
