// The 3D view for the fuzz targets that draw: a 320 x 200 view in the top-left
// corner of a full-width frame, over a depth buffer and surface cache of their own,
// with the kit's palette and colour map. Every frame is checked against the
// renderer's invariants: each span handed to the rasterizer lies inside the view,
// the spans cover every view pixel exactly once, and nothing outside the view
// changed. A broken invariant aborts (a finding, like a crash).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/maths.h"

struct model;

constexpr int FUZZ_VIEW_WIDTH = 320;
constexpr int FUZZ_VIEW_HEIGHT = 200;

// After Fuzz_StartModels: the frame, the colour map, the client's and renderer's
// state as a fresh process has them, and the renderer's start-up.
void Fuzz_StartRenderer();
// The loaded brush model becomes the client's world (entity 0, precache 1) with a
// fresh fragment pool; then R_PrepareNewMap.
void Fuzz_UseWorld(model* world);
// One frame from the eye through R_RenderView, the client's visible entities
// drawn with it (the list is emptied afterwards); then the invariants.
void Fuzz_RenderFrame(const vector3& origin, const vector3& angles);
