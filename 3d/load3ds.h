// 3d/load3ds.h: the chunk reader and the 3DS scene loader; the 3DS unit's start-up.
#pragma once

void Scene3dsUnitStartup();
