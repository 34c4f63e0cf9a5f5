// Small worlds for the tests of physics, movement and monster stepping: a room, a
// step of any height, a ledge, stairs that rise like a regular slope, a shallow
// pool under a low ceiling and a room with a brush submodel to push. Each is a
// description to which tests add their entities; the world's own entity comes
// first, of the sample game's world class.
#pragma once

#include "tools/kit/world_builder.h"

// Every world's room: x and y 0..512, floor at z 0, ceiling at z 256.
constexpr int KIT_PHYSICS_ROOM_SIZE = 512;
constexpr int KIT_PHYSICS_ROOM_HEIGHT = 256;
// Where the step, the ledge and the stairs begin along x.
constexpr int KIT_PHYSICS_EDGE_X = 256;

// The plain room.
kit_world_desc Kit_PhysicsRoom();
// The room with its floor raised by `height` from x = KIT_PHYSICS_EDGE_X on.
kit_world_desc Kit_PhysicsStep(int height);
// The room with its floor at z 64 up to x = KIT_PHYSICS_EDGE_X and at z 0 beyond.
constexpr int KIT_PHYSICS_LEDGE_HEIGHT = 64;
kit_world_desc Kit_PhysicsLedge();
// Stairs rising 8 units every 12 from x = KIT_PHYSICS_EDGE_X (five steps, the last
// running on to the far wall): seen from a standing eye a regular slope.
constexpr int KIT_PHYSICS_STAIR_RISE = 8;
constexpr int KIT_PHYSICS_STAIR_RUN = 12;
kit_world_desc Kit_PhysicsStairs();
// The room with water from the floor to z 64 and a ceiling at z 96.
constexpr int KIT_PHYSICS_WATER_TOP = 64;
constexpr int KIT_PHYSICS_POOL_CEILING = 96;
kit_world_desc Kit_PhysicsPool();
// The room with submodel "*1": a slab 64 x 64 x 8 lying on the floor at x and y
// 224..288.
kit_world_desc Kit_PhysicsPlatform();
