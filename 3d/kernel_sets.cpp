// 3d/kernel_sets.cpp: the 3D room's Portable record (the plain loops) and its records by kernel set.
#include "3d/kernels.h"

const SceneKernels PortableSceneKernels = {
    .VertexPass = VertexPassPortable,
    .FrontFaces = FrontFacesPortable,
    .AddBallRows = AddBallRowsPortable,
    .BallFountain = BallFountainPortable,
};

#if defined(__x86_64__) && defined(__GNUC__)
const KernelRecords<SceneKernels> SceneKernelSets{PortableSceneKernels, Avx2SceneKernels, Avx512SceneKernels};
#else
const KernelRecords<SceneKernels> SceneKernelSets{PortableSceneKernels, PortableSceneKernels, PortableSceneKernels};
#endif
