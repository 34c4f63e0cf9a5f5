// Sprites and meshes of the visible entities, and the weapon model.
#include "render/entities.h"

#include "client/client.h"
#include "render/alias.h"
#include "render/light.h"
#include "render/model.h"
#include "render/renderer.h"
#include "render/sprite.h"

namespace {

// Draws the frame's visible sprites and meshes and the weapon model in view, each after setting
// currententity and the entity and model origins that the sprite and mesh drawers read. Mesh
// lighting starts from the light under the entity, adds the reach of each live dynamic light to
// the ambient part, and caps both parts. The light direction is one fixed vector, held in
// entity_light_direction, that the lighting record points at.
vector3 entity_light_direction;

void R_SetEntityOrigins(const render_entity* e) {
  entity_origin = {e->origin[0], e->origin[1], e->origin[2]};
  VectorSub(view_origin, entity_origin, model_origin);
}

}  // namespace

void R_EntityLighting(const render_entity* entity, int light, int radius_needed, mesh_lighting& lighting) {
  const vector3 origin = {entity->origin[0], entity->origin[1], entity->origin[2]};
  int ambient = light;
  int shade = light;
  for (const dynamic_light& dl : client_dynamic_lights) {
    if (static_cast<double>(dl.die_time) < cl.time) continue;
    if (radius_needed && dl.radius == 0) continue;
    vector3 offset;
    VectorSub(origin, dl.origin, offset);
    // A light adds its radius less its distance: radius 200 at 150 units adds 50.
    const float add = dl.radius - VectorMagnitude(offset);
    if (add > 0) ambient += SaturateToInt(static_cast<double>(add));
  }
  if (ambient > ENTITY_AMBIENT_CAP) ambient = ENTITY_AMBIENT_CAP;
  // Example: light 100 plus 50 gives ambient 150, which is capped to 128; shade 100 then becomes
  // 192 - 128 = 64.
  if (ambient + shade > ENTITY_LIGHT_CAP) shade = ENTITY_LIGHT_CAP - ambient;
  entity_light_direction = {-1, 0, 0};
  lighting.ambient = ambient;
  lighting.shade = shade;
  lighting.direction = &entity_light_direction;
}

void R_DrawVisibleEntities() {
  if (r_drawentities.value == 0) return;
  const render_entity* view_entity = &client_entities[cl.view_entity];
  for (int i = 0; i < client_visible_entity_count; i++) {
    render_entity* e = client_visible_entities[i];
    if (e == view_entity || !e->model) continue;
    currententity = e;
    switch (e->model->kind) {
      case MODEL_SPRITE:
        R_SetEntityOrigins(e);
        R_DrawSprite();
        break;
      case MODEL_MESH: {
        R_SetEntityOrigins(e);
        // A mesh whose bounds fail the visibility test is skipped before any lighting is computed.
        if (!R_AliasBoundsVisible()) break;
        mesh_lighting lighting;
        R_EntityLighting(e, R_LightAtPoint(entity_origin), 0, lighting);
        R_AliasDrawModel(lighting);
        break;
      }
      default:  // brush entities go through the edge pass
        break;
    }
  }
}

void R_DrawWeaponModel() {
  if (r_drawviewmodel.value == 0 || fov_over_90) return;
  if (cl.items & ITEM_INVISIBILITY) return;
  if (cl.stats[STAT_HEALTH] <= 0) return;
  render_entity* e = &cl.view_model;
  // The server names the weapon's model; only a mesh can be drawn this way.
  if (!e->model || e->model->kind != MODEL_MESH) return;
  currententity = e;
  R_SetEntityOrigins(e);
  int light = R_LightAtPoint(entity_origin);
  if (light < WEAPON_MINIMUM_LIGHT) light = WEAPON_MINIMUM_LIGHT;
  mesh_lighting lighting;
  R_EntityLighting(e, light, 1, lighting);
  R_AliasDrawModel(lighting);
}
