// Fuzz target: a mesh or sprite that the loader accepts, drawn as an entity. The
// input is a sprite when it starts with the sprite magic and a mesh otherwise (the
// mesh magic written over its first four bytes). It is loaded as "progs/fuzz.mdl"
// and drawn in a small view of a one-room world: as entities near and far, turned,
// with their first, last and a missing frame and skin, and (a mesh) as the weapon
// in view; every frame checked against the renderer's invariants.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "client/client.h"
#include "core/msg.h"
#include "platform/ps2/display.h"
#include "render/model.h"
#include "render/particles.h"
#include "server/protocol.h"
#include "tests/fuzz/fuzz_models.h"
#include "tests/fuzz/fuzz_render.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/kit/bsp_file.h"
#include "tools/kit/world_sample.h"

namespace {

constexpr const char* ROOM = "maps/room.bsp";
constexpr vector3 EYE = {40, 128, 60};

void Start(const std::uint8_t* data, std::size_t size) {
  static bool room_written;
  if (!room_written) {
    const kit_bytes room = Kit_WriteBsp(Kit_RampWorld());
    Fuzz_WriteGameFile(ROOM, room.data(), room.size());
    room_written = true;
  }
  Fuzz_StartModels(data, size);
  Fuzz_StartRenderer();
  Fuzz_UseWorld(Mod_FindAndLoad(ROOM, 1));
}

void Place(render_entity& entity, model* m, const vector3& origin, float yaw, int frame, int skin) {
  std::memset(static_cast<void*>(&entity), 0, sizeof entity);
  entity.model = m;
  entity.origin[0] = origin.x;
  entity.origin[1] = origin.y;
  entity.origin[2] = origin.z;
  entity.angles[1] = yaw;
  entity.frame = frame;
  entity.skin = skin;
  entity.colormap = vid.colour_map;
  client_visible_entities[client_visible_entity_count++] = &entity;
}

void Body(const std::uint8_t* data, std::size_t size) {
  const bool sprite = size >= 4 && COM_ReadLittleLong(data) == SPRITE_MAGIC;
  model* m = Fuzz_LoadModel("progs/fuzz.mdl", sprite ? SPRITE_MAGIC : MESH_MAGIC, data, size);
  if (m->kind != MODEL_MESH && m->kind != MODEL_SPRITE) return;
  const int last = m->frame_count > 0 ? m->frame_count - 1 : 0;

  // Three at once, near, middling and far, the first in the eye's face.
  cl.time = 0.35;
  Place(client_entities[1], m, {EYE.x + 6, EYE.y, EYE.z}, 0, 0, 0);
  Place(client_entities[2], m, {EYE.x + 60, EYE.y + 20, EYE.z - 20}, 135, last, 1);
  Place(client_entities[3], m, {EYE.x + 190, EYE.y - 60, EYE.z + 30}, 290, last + 1, -1);
  Fuzz_RenderFrame(EYE, {0, 0, 0});

  // The weapon in view, and the entity past the eye's side.
  if (m->kind == MODEL_MESH) {
    cl.stats[STAT_HEALTH] = 100;
    cl.view_model.model = m;
    cl.view_model.frame = last;
    cl.view_model.colormap = vid.colour_map;
    for (int i = 0; i < 3; i++) cl.view_model.origin[i] = EYE[i];
  }
  cl.time = 1.7;
  Place(client_entities[1], m, {EYE.x + 30, EYE.y + 40, EYE.z}, 45, 0, 0);
  Fuzz_RenderFrame(EYE, {10, 20, 5});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(Start, Body, data, size);
}
