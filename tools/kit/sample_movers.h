// The sample game's moving parts, assembled into its program: a door that rises
// out of the way when a player touches it, a platform that rises by its "height"
// and sinks again on a fixed cycle, and a monster that walks toward the player.
#pragma once

#include "tools/kit/progs_assembler.h"

constexpr const char* KIT_SAMPLE_MONSTER_CLASS = "monster_walker";

// The platform's cycle: it waits at the bottom, rises at its speed, waits at the
// top and sinks again.
constexpr float KIT_PLATFORM_SPEED = 64;
constexpr float KIT_PLATFORM_WAIT = 2;
// The door rises this far at this speed.
constexpr float KIT_DOOR_SPEED = 100;
constexpr float KIT_DOOR_RISE = 120;
// A monster's step toward the player, every tenth of a second.
constexpr float KIT_MONSTER_STEP = 8;

// Adds the spawn functions of the door, the platform and the monster class and
// the functions they use. The program must already declare the built-ins
// "set_origin", "set_model", "set_size" and "find", and the float field "height";
// the monster's model must be precached by the world. Brush submodels are built
// where they stand: the platform's origin is 0 at the bottom.
void Kit_SampleAddMovers(kit_program& p, const char* door_class, const char* platform_class,
                         const char* monster_model);
