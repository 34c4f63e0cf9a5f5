// The server's world: the area tree that keeps entities by place, linking and
// unlinking edicts (with their leaf lists and the triggers they touch), the
// contents of the world at a point, and traces of a moving box against the world's
// clipping hulls and every solid entity.
#pragma once

#include <cstdint>

#include "core/defs.h"
#include "core/link.h"
#include "core/maths.h"
#include "server/protocol.h"

struct edict;
struct clip_hull;

// Move types (the entity field move_type).
constexpr int MOVETYPE_NONE = 0;
constexpr int MOVETYPE_ANGLENOCLIP = 1;
constexpr int MOVETYPE_ANGLECLIP = 2;
constexpr int MOVETYPE_WALK = 3;
constexpr int MOVETYPE_STEP = 4;
constexpr int MOVETYPE_FLY = 5;
constexpr int MOVETYPE_TOSS = 6;
constexpr int MOVETYPE_PUSH = 7;
constexpr int MOVETYPE_NOCLIP = 8;
constexpr int MOVETYPE_FLYMISSILE = 9;
constexpr int MOVETYPE_BOUNCE = 10;

// Solid kinds (the entity field solid); every other value is a solid box.
constexpr int SOLID_NOT = 0;
constexpr int SOLID_TRIGGER = 1;
constexpr int SOLID_BBOX = 2;
constexpr int SOLID_SLIDEBOX = 3;
constexpr int SOLID_BSP = 4;

// Trace kinds of SV_Move.
constexpr int MOVE_NORMAL = 0;
constexpr int MOVE_NOMONSTERS = 1;  // only brush-model entities stop the move
constexpr int MOVE_MISSILE = 2;     // monsters are clipped as a 30-unit cube

// Bits of the entity field flags.
constexpr int FL_FLY = 0x1;
constexpr int FL_SWIM = 0x2;
constexpr int FL_CLIENT = 0x8;
constexpr int FL_INWATER = 0x10;
constexpr int FL_MONSTER = 0x20;
constexpr int FL_GODMODE = 0x40;
constexpr int FL_NOTARGET = 0x80;
constexpr int FL_ITEM = 0x100;
constexpr int FL_ONGROUND = 0x200;
constexpr int FL_PARTIALGROUND = 0x400;
constexpr int FL_WATERJUMP = 0x800;
constexpr int FL_JUMPRELEASED = 0x1000;

// The area tree: a fixed pool of nodes, depth 4 (31 nodes used).
constexpr int AREA_DEPTH = 4;
constexpr int AREA_NODES = 32;

// Where a move first hit something.
struct trace_result {
  int32_t all_solid;     // the whole move lies in solid
  int32_t start_solid;   // the start point lies in solid
  int32_t in_open;       // part of the move passed through empty space
  int32_t in_water;      // part of the move passed through a liquid
  float fraction;        // part of the move completed; 1.0: nothing hit
  vector3 end_position;  // where the move stopped
  vector3 plane_normal;  // of the plane hit, facing the start
  float plane_distance;
  edict* entity;  // the entity hit (the world for world hits); null: none
};

void SV_ClearWorld();
void SV_UnlinkEdict(edict* e);
// Recomputes the absolute box and the leaves, links the edict into the area tree
// and, with touch_triggers, runs the touch functions of the triggers it overlaps.
void SV_LinkEdict(edict* e, int touch_triggers);

// Contents of the world at a point (currents reported as water).
int SV_PointContents(const vector3& point);
// Contents in one hull from node `number` down.
int SV_HullPointContents(const clip_hull* hull, int number, const vector3& point);
// The world edict when the edict's box at its origin is stuck in solid, else null.
edict* SV_TestEntityPosition(edict* e);
// 1 when the part of the segment under node `number` is free of solid (go on), 0
// when it hit or lies wholly in solid.
int SV_RecursiveHullCheck(const clip_hull* hull, int number, float p1f, float p2f, const vector3& p1,
                          const vector3& p2, trace_result* trace);
// The hull to clip a moving box (mins, maxs) against the edict, and its offset.
const clip_hull* SV_HullForEntity(edict* e, const vector3& mins, const vector3& maxs, vector3& offset);
trace_result SV_ClipMoveToEntity(edict* e, const vector3& start, const vector3& mins, const vector3& maxs,
                                 const vector3& end);
trace_result SV_Move(const vector3& start, const vector3& mins, const vector3& maxs, const vector3& end,
                     int type, edict* pass_edict);

// One node of the area tree: its split and the edicts whose boxes it holds.
struct area_node {
  int32_t axis;  // 0 x, 1 y, -1 a leaf node
  float distance;
  area_node* children[2];  // 0 the upper half, 1 the lower half
  area_link trigger_edicts;
  area_link solid_edicts;
};

// The area tree's nodes (0 is the root), for tests.
area_node* SV_AreaNode(int index);
int SV_AreaNodeCount();
