// Clipping of mesh triangles that cross the near plane or the edges of the mesh
// rectangle: each is clipped plane by plane into one of two small vertex buffers,
// clamped into the rectangle and handed to the rasterizer as a fan.
#pragma once

#include <cstdint>

#include "render/alias.h"

struct mesh_triangle;

// A triangle clipped by the near plane and the four edges has at most 8 vertices.
constexpr int MESH_CLIP_VERTICES = 8;

// The intersection of edge a-b with one clip plane, into out.
using mesh_clip_function = void (*)(const mesh_screen_vertex& a, const mesh_screen_vertex& b,
                                    mesh_screen_vertex& out);

extern mesh_screen_vertex mesh_clip_buffers[2][MESH_CLIP_VERTICES];
// View-space positions of entries 0-2 of buffer 0 during the near-plane pass.
extern mesh_view_vertex mesh_clip_view_copies[MESH_CLIP_VERTICES];

// Clips one triangle over triangle_set.vertices (which carry clip bits) and draws
// what is left. The caller has set triangle_count to 1.
void R_AliasClipAndDrawTriangle(const mesh_triangle& triangle);
// The polygon in against one plane (bit) into out; returns out's count.
int R_AliasClipAgainst(const mesh_screen_vertex* in, mesh_screen_vertex* out, int bit, int count,
                       mesh_clip_function function);
void R_AliasClipNear(const mesh_screen_vertex& a, const mesh_screen_vertex& b, mesh_screen_vertex& out);
void R_AliasClipLeft(const mesh_screen_vertex& a, const mesh_screen_vertex& b, mesh_screen_vertex& out);
void R_AliasClipRight(const mesh_screen_vertex& a, const mesh_screen_vertex& b, mesh_screen_vertex& out);
void R_AliasClipTop(const mesh_screen_vertex& a, const mesh_screen_vertex& b, mesh_screen_vertex& out);
void R_AliasClipBottom(const mesh_screen_vertex& a, const mesh_screen_vertex& b, mesh_screen_vertex& out);
