// tools/datagen/scenes.h: the 3D scenes of the show (staircase, ball cluster, tube)
#pragma once

#include "mesh.h"

Scene Staircase();    // trapa: steps around a column, a rail, a camera that circles down
Scene BallCluster();  // baller: a geodesic core with a ring of six balls and two moons, a closed loop
Scene Tube();         // tunnel: a wavy ring-shaped tube turning in front of the camera
