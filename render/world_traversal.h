// World and brush-model traversal: the world's node tree walked from the eye
// outwards with frustum and visibility culling, draw-order keys for leaves and
// nodes, and the brush entities (doors, platforms) emitted in their own space,
// split against the world tree when they span several leaves.
#pragma once

#include <cstdint>

#include "core/maths.h"

struct bsp_node;
struct map_vertex;
struct bsp_record;
struct model;
struct surface;
struct scratch_edge;

constexpr int MAX_SPLIT_VERTICES = 500;  // new vertices per split face
constexpr int MAX_SPLIT_EDGES = 1000;    // scratch edges per split face
constexpr double FACING_EPSILON = 0.01;  // faces this near the eye's plane face neither way

extern int32_t current_key;
extern matrix3x3 entity_rotation;
extern map_vertex* vertex_base;
extern int32_t brush_entity_pass;
extern int32_t brush_clip_flags;
extern int32_t split_key;

void R_DrawWorld();
void R_DrawBrushEntities();
void R_WalkWorldNodes(bsp_record* node, int clip_flags);
int R_BrushEntityClipFlags(model* brush, const float box[6]);
void R_EnterBrushEntitySpace();
void R_RotateVectorByEntity(vector3& v);
void R_EmitBrushFaces(model* brush, int clip_flags);
void R_EmitBrushFacesClipped(model* brush);
void R_ClipBrushPolyToWorld(scratch_edge* list, bsp_node* node, surface* face);
