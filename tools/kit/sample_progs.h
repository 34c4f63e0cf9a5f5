// The sample game's program ("progs.dat"): the world's spawn function, the player's
// start, and the functions the engine calls for a client. Small for now; later
// work grows it.
#pragma once

#include "tools/kit/bytes.h"
#include "tools/kit/pack_writer.h"

// Class names that the sample level's entity text uses.
constexpr const char* KIT_SAMPLE_WORLD_CLASS = "world_spawn";
constexpr const char* KIT_SAMPLE_PLAYER_START_CLASS = "player_start";

// The bytes of the sample game's progs.dat.
kit_bytes Kit_SampleProgs();

// A sample-game contribution: adds "progs.dat".
void Kit_AddSamplePrograms(kit_member_list& members);
