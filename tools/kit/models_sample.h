// The sample game's models, made as simple shapes: the player, the weapon held in
// view, the four beam segments of the temporary entities and a spark sprite. Also
// the sample-game contribution that adds the level and the models.
#pragma once

#include <string>
#include <vector>

#include "tools/kit/mesh_writer.h"
#include "tools/kit/pack_writer.h"
#include "tools/kit/sprite_writer.h"

constexpr const char* KIT_MODEL_PLAYER = "progs/player.mdl";
constexpr const char* KIT_MODEL_VIEW_WEAPON = "progs/v_gun.mdl";
constexpr const char* KIT_MODEL_BOLT = "progs/bolt.mdl";
constexpr const char* KIT_MODEL_BOLT2 = "progs/bolt2.mdl";
constexpr const char* KIT_MODEL_BOLT3 = "progs/bolt3.mdl";
constexpr const char* KIT_MODEL_BEAM = "progs/beam.mdl";
constexpr const char* KIT_SPRITE_SPARK = "progs/s_spark.spr";
constexpr const char* KIT_SAMPLE_LEVEL = "maps/start.bsp";

// The player: a box-shaped body with head, 56 units tall, feet at z = -24 (the
// player box of hull 1), facing +x. Frames: "stand" (single), "run1".."run4" (a
// timed group, 0.1 s each), "pain" (single). Skins: one 64x32 image (its shirt and
// pants in the colour ranges the player colours translate).
kit_mesh Kit_PlayerMesh();
// The weapon in view: a barrel along +x below the eye. Frames "idle" and a "shot"
// group of two poses. Skins: a group of two images (0.1 s, 0.2 s).
kit_mesh Kit_ViewWeaponMesh();
// A beam segment 30 units long along +x, thin; the four differ in thickness and
// colour (bolt: 2 units, bolt2: 3, bolt3: 4, beam: 6).
kit_mesh Kit_BeamMesh(int thickness, int colour_ramp_shade);
// A four-frame spark facing the viewer: frames 0, 1 and 3 single 16x16 discs with
// their hot spot in the middle (origin -8, 8), frame 2 a group of two 8x8 discs
// (0.1 s, 0.2 s). Outside the discs the pixels are 255 (see-through).
kit_sprite Kit_SparkSprite();

// A sample-game contribution: "maps/start.bsp" and every model above.
void Kit_AddSampleWorldAndModels(kit_member_list& members);
