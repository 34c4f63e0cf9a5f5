// Benchmark set-up of the sample level's entities.
#include "tests/bench/entities_scene_support.h"

#include <string>

#include "client/client.h"
#include "core/text.h"
#include "platform/ps2/display.h"
#include "render/model.h"
#include "render/model_mesh.h"
#include "render/model_sprite.h"
#include "render/particles.h"
#include "render/renderer.h"
#include "tools/kit/models_sample.h"

namespace {

// Built once per process from the content kit and kept across set-up runs; all three are filled
// together, only while player_bytes is still empty.
kit_bytes player_bytes, weapon_bytes, spark_bytes;

// Loads a model from bytes as the model table would from its file.
model* BenchRender_LoadModel(const char* name, const kit_bytes& bytes, int is_mesh) {
  model* mod = Mod_ForName(name);
  // The benchmark library runs a set-up more than once, each time on fresh memory:
  // a slot kept from the last run points into the old one.
  mod->cache.data = nullptr;
  // The base name and loadmodel are set before the bytes are parsed, so they name this model for
  // the whole load.
  COM_BaseName(mod->name, model_load_name, MODEL_LOAD_NAME_LENGTH);
  loadmodel = mod;
  mod->load_state = MODEL_LOADED;
  // A nonzero is_mesh takes the mesh loader, zero the sprite loader.
  if (is_mesh)
    Mod_LoadAliasModel(mod, bytes.data(), static_cast<int>(bytes.size()));
  else
    Mod_LoadSpriteModel(mod, bytes.data(), static_cast<int>(bytes.size()));
  return mod;
}

// Each call takes the next slot of client_visible_entities, so the caller must zero
// client_visible_entity_count before the first placement.
void BenchRender_Place(render_entity& e, model* m, const vector3& origin, float yaw) {
  e = render_entity{};
  e.model = m;
  e.origin[0] = origin.x;
  e.origin[1] = origin.y;
  e.origin[2] = origin.z;
  // Only yaw, angle index 1, is set; pitch and roll stay zero from the reset above.
  e.angles[1] = yaw;
  e.colormap = vid.colour_map;
  client_visible_entities[client_visible_entity_count++] = &e;
}

}  // namespace

void BenchRender_PlaceSampleEntities() {
  if (player_bytes.empty()) {
    player_bytes = Kit_WriteMesh(Kit_PlayerMesh());
    weapon_bytes = Kit_WriteMesh(Kit_ViewWeaponMesh());
    spark_bytes = Kit_WriteSprite(Kit_SparkSprite());
  }
  model* player = BenchRender_LoadModel(KIT_MODEL_PLAYER, player_bytes, 1);
  model* weapon = BenchRender_LoadModel(KIT_MODEL_VIEW_WEAPON, weapon_bytes, 1);
  model* spark = BenchRender_LoadModel(KIT_SPRITE_SPARK, spark_bytes, 0);

  // Offsets are in world units from the eye that BenchRender_StartSampleLevel set 22 above the
  // player's start: the player at eye z - 22 stands on the start's own height.
  const vector3 eye = r_view.origin;
  // Zeroed so that a repeated set-up lists only these two entities.
  client_visible_entity_count = 0;
  BenchRender_Place(client_entities[2], player, {eye.x + 120, eye.y - 20, eye.z - 22}, 160);
  BenchRender_Place(client_entities[3], spark, {eye.x + 80, eye.y + 30, eye.z + 4}, 0);
  // The weapon is the view model, kept apart from the visible list.
  cl.view_entity = 1;
  cl.view_model = render_entity{};
  cl.view_model.model = weapon;
  cl.view_model.origin[0] = eye.x;
  cl.view_model.origin[1] = eye.y;
  cl.view_model.origin[2] = eye.z;
  cl.view_model.colormap = vid.colour_map;
  cl.stats[STAT_HEALTH] = 100;

  cl.time = cl.old_time = 1.0;
  // Cleared first so that each set-up run spawns the same explosion and trail, not more on top of
  // the last run's.
  R_ResetParticles();
  R_ExplosionParticles({eye.x + 150, eye.y + 40, eye.z + 10});
  vector3 trail_start = {eye.x + 60, eye.y - 40, eye.z - 10};
  R_TrailParticles(trail_start, {eye.x + 140, eye.y - 40, eye.z + 20}, 0);
}
