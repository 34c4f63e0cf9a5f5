// The sample game's program ("progs.dat"): the world's spawn function, the player's
// start, the door and platform on brush submodels, two items that raise the
// player's status-bar values, a teleporter trigger and its destination, and the
// functions the engine calls for a client.
#pragma once

#include "tools/kit/bytes.h"
#include "tools/kit/pack_writer.h"

// Class names that the sample level's entity text uses.
constexpr const char* KIT_SAMPLE_WORLD_CLASS = "world_spawn";
constexpr const char* KIT_SAMPLE_PLAYER_START_CLASS = "player_start";
constexpr const char* KIT_SAMPLE_ARMOR_CLASS = "item_armor";
constexpr const char* KIT_SAMPLE_SHELLS_CLASS = "item_shells";
constexpr const char* KIT_SAMPLE_TELEPORT_CLASS = "trigger_teleport";
constexpr const char* KIT_SAMPLE_DESTINATION_CLASS = "teleport_destination";

// Models the program gives the player, its weapon and the items.
constexpr const char* KIT_SAMPLE_PLAYER_MODEL = "progs/player.mdl";
constexpr const char* KIT_SAMPLE_WEAPON_MODEL = "progs/v_gun.mdl";
constexpr const char* KIT_SAMPLE_ITEM_MODEL = "progs/s_spark.spr";

// The bytes of the sample game's progs.dat.
kit_bytes Kit_SampleProgs();

// A sample-game contribution: adds "progs.dat".
void Kit_AddSamplePrograms(kit_member_list& members);
