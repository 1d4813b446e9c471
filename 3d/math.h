// 3d/math.h: Vec3, Matrix4 and the few operations the renderer and the ball effects need.
#pragma once

void MatrixUnitStartup();
