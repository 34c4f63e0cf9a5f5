// Support for the physics, movement and monster tests: the engine started on one
// of the kit's small physics worlds (or any world) with a test program, the level
// spawned, and entities made in it directly.
#pragma once

#include "core/maths.h"
#include "tools/kit/progs_assembler.h"
#include "tools/kit/world_builder.h"

struct edict;

// Globals of the test program that its functions set, for the tests to read.
constexpr const char* TEST_THINK_COUNT = "think_count";      // thinks run
constexpr const char* TEST_THINK_TIME = "think_time";        // `time` at the last think
constexpr const char* TEST_BLOCKED_COUNT = "blocked_count";  // blocked functions run
constexpr const char* TEST_BLOCKED_OTHER = "blocked_other";  // `other` at the last one
constexpr const char* TEST_TOUCH_COUNT = "touch_count";      // touches run

// The test program: the world precaches the player's model and the sounds physics
// plays; "plat" entities become pushers of their brush model; functions
// "count_think", "count_blocked" and "count_touch" count into the globals above;
// the optional field "gravity" exists; the engine's client functions do nothing.
kit_program TestPhysics_Program();

// The engine on the world with the program, the level spawned (two physics frames
// have run). The frame time is then 0.1 s.
void TestPhysics_Start(const kit_world_desc& world, const kit_program& program = TestPhysics_Program());

// A new edict with this box, solid kind and move type at origin, linked.
edict* TestPhysics_Entity(const vector3& origin, const vector3& mins, const vector3& maxs, int solid,
                          int move_type);
// A player-sized walking box (flags empty), linked.
edict* TestPhysics_Player(const vector3& origin);
// The first edict whose class name is this, or null.
edict* TestPhysics_Find(const char* class_name);
// A float global of the program by name.
float& TestPhysics_Global(const char* name);
// The number of the function of that name.
int TestPhysics_Function(const char* name);
