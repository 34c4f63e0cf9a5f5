// The sample level, "maps/start.bsp": three rooms joined by corridors, with steps
// up to a raised room, a ledge, a pool of water, an open sky over the courtyard, a
// sliding door (submodel "*1") and a rising platform ("*2"). Also a small world
// with a sloped floor, the one world of the kit with a plane off the axes.
#pragma once

#include <string>
#include <vector>

#include "tools/kit/bsp_file.h"
#include "tools/kit/world_builder.h"

// Class names of the sample level's entities (the world's and the player start's
// are those of the sample game program).
constexpr const char* KIT_DOOR_CLASS = "door";
constexpr const char* KIT_PLATFORM_CLASS = "platform";
constexpr const char* KIT_LIGHT_CLASS = "light";

// Points in the sample level that tests and scripts rely on.
struct kit_sample_spot {
  const char* name;
  kit_vec3 point;
  int contents;       // of the point in hull 0
  int hull_contents;  // in hulls 1 and 2 with their boxes; 0: not tested
};
// A point inside each room and corridor (open), in the pool (water), in the sky
// volume (sky) and inside walls (solid), and where the player starts.
const std::vector<kit_sample_spot>& Kit_SampleLevelSpots();
kit_vec3 Kit_SamplePlayerStart();
// Where the items, the teleporter's trigger and its destination stand.
constexpr kit_vec3 KIT_SAMPLE_ARMOR_SPOT = {400, 256, 8};
constexpr kit_vec3 KIT_SAMPLE_SHELLS_SPOT = {400, 128, 8};
constexpr kit_vec3 KIT_SAMPLE_TELEPORT_SPOT = {1200, 256, 64};
constexpr kit_vec3 KIT_SAMPLE_DESTINATION_SPOT = {1080, 1220, 90};
// The walking monster starts on the ledge in room B's north wall, which it cannot
// walk off.
constexpr kit_vec3 KIT_SAMPLE_MONSTER_SPOT = {900, 544, 121};

kit_world_desc Kit_SampleLevelDescription();
// The built level (the builder must succeed for the fixed description).
kit_bsp Kit_SampleLevel();
kit_bytes Kit_SampleLevelFile();

// A 256x256x192 room whose floor turns into a slope rising along +x from x = 64
// (z = 0) to the far wall (z = 96): its plane has normal (-0.447214, 0, 0.894427).
// One open leaf; clip hulls 1 and 2 hold the slope moved by the hull boxes.
kit_bsp Kit_RampWorld();
// The sloped plane of the ramp world (normal and distance).
kit_bsp_plane Kit_RampPlane();
