// Small worlds for the physics and movement tests, made of the builder's boxes.
#include "tools/kit/world_physics.h"

#include "tools/kit/bsp_textures.h"
#include "tools/kit/sample_progs.h"

namespace {

// Each box gets the floor, ceiling and wall textures with ambient 32; a water box instead takes
// the water texture on its top, so the pool's surface face shows it from above and from below.
kit_world_box Box(int x0, int y0, int z0, int x1, int y1, int z1, int contents = KIT_CONTENTS_EMPTY) {
  const char* ceiling = contents == KIT_CONTENTS_WATER ? KIT_TEX_WATER : KIT_TEX_CEILING;
  return Kit_WorldBox(x0, y0, z0, x1, y1, z1, KIT_TEX_FLOOR, ceiling, KIT_TEX_WALL, 32, contents);
}

// The world's own entity goes in first, before any that tests add, because the builder takes the
// first entity as the world's.
kit_world_desc World(std::vector<kit_world_box> boxes) {
  kit_world_desc d;
  d.textures = Kit_SampleWorldTextures();
  d.boxes = std::move(boxes);
  d.entities.push_back({{"classname", KIT_SAMPLE_WORLD_CLASS}});
  return d;
}

constexpr int S = KIT_PHYSICS_ROOM_SIZE;
constexpr int H = KIT_PHYSICS_ROOM_HEIGHT;
constexpr int E = KIT_PHYSICS_EDGE_X;

}  // namespace

kit_world_desc Kit_PhysicsRoom() { return World({Box(0, 0, 0, S, S, H)}); }

kit_world_desc Kit_PhysicsStep(int height) {
  // The second box starts at x = E with its floor at `height`, so the rock left under it forms the
  // step; for height 16, the floor is 0 for x below 256 and 16 from 256 to 512.
  return World({Box(0, 0, 0, E, S, H), Box(E, 0, height, S, S, H)});
}

kit_world_desc Kit_PhysicsLedge() {
  return World({Box(0, 0, KIT_PHYSICS_LEDGE_HEIGHT, E, S, H), Box(E, 0, 0, S, S, H)});
}

kit_world_desc Kit_PhysicsStairs() {
  std::vector<kit_world_box> boxes = {Box(0, 0, 0, E, S, H)};
  for (int i = 0; i < 5; ++i) {
    const int x0 = E + i * KIT_PHYSICS_STAIR_RUN;
    // Box i spans x from 256 + 12i to 12 more, with its floor at 8(i + 1); the fifth, i = 4,
    // starts at 304 with its floor at 40 and runs on to x = 512.
    const int x1 = i == 4 ? S : x0 + KIT_PHYSICS_STAIR_RUN;
    boxes.push_back(Box(x0, 0, (i + 1) * KIT_PHYSICS_STAIR_RISE, x1, S, H));
  }
  return World(boxes);
}

kit_world_desc Kit_PhysicsPool() {
  // The water box comes later, so it wins where the two overlap: water fills z 0..64 and open air
  // is left from 64 up to the ceiling at 96.
  return World({Box(0, 0, 0, S, S, KIT_PHYSICS_POOL_CEILING),
                Box(0, 0, 0, S, S, KIT_PHYSICS_WATER_TOP, KIT_CONTENTS_WATER)});
}

kit_world_desc Kit_PhysicsPlatform() {
  kit_world_desc d = Kit_PhysicsRoom();
  kit_world_submodel slab;
  // The slab sits in the middle of the room, 32 units to each side of x = y = 256, with metal on
  // every face.
  slab.boxes = {Box(224, 224, 0, 288, 288, 8)};
  slab.boxes[0].ceiling_texture = KIT_TEX_METAL;
  slab.boxes[0].floor_texture = KIT_TEX_METAL;
  slab.boxes[0].wall_texture = KIT_TEX_METAL;
  d.submodels = {slab};
  return d;
}
