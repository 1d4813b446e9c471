// 3d/balls.h: the ball fountain and the ball swarm: 101 additive ball sprites placed in 3D.
//
// Projection: z′ = z + 256; the picture's top-left corner goes to (round(256 x / z′) + 160,
// round(256 y / z′) + 100); balls at z′ ≤ 0 are not drawn. Each ball is dimmed by d (0 full
// brightness … 255 invisible). The tick counters belong to the show and come in as arguments.
#pragma once
#include <cstdint>

#include "3d/math.h"
#include "gfx/surface.h"

constexpr int BallCount = 101;

// The ball sprite (32 bits, its first byte is the light); set by the show after loading.
extern const Surface* BallPicture;

extern Vec3 FountainStart[BallCount];
extern Vec3 FountainVelocity[BallCount];
extern Vec3 SwarmPoints[BallCount];

// 303 draws of Random: three angles per ball, points on the sphere of radius 30.
void InitSwarm();
// 505 draws of Random: five per ball, balls entering at the left with their own drift.
void InitFountain();

// The swarm for freeTicks: the sphere turned about three axes, its radius pulsing ball by ball
// (swing scales the pulse); pulse 1 twinkles fully, 0 leaves the balls dark.
void BallSwarm(Surface& dest, float pulse, float swing, int32_t freeTicks);
// The fountain: positions move linearly with sceneTicks, brightness twinkles with freeTicks.
void BallFountain(Surface& dest, int32_t sceneTicks, int32_t freeTicks);

// r × (sc·cb, −(ca·cc + sa·sb·sc), cc·sa − ca·sb·sc) for whole-degree angles a, b, c.
Vec3 SpherePoint(int32_t a, int32_t b, int32_t c, float r);

// The picture's first byte less d (not below 0) added to the first three bytes of every
// destination pixel it covers, saturating; top-left corner at (x, y), clipped. Both 32-bit.
void AddBall(Surface& dest, const Surface& picture, uint8_t d, int32_t x, int32_t y);
