// The entities drawn over the world each frame: sprites and animated meshes of the
// client's visible entities (meshes lit from the floor under them and the dynamic
// lights), then the weapon model held in view.
#pragma once

struct render_entity;
struct mesh_lighting;

constexpr int ENTITY_AMBIENT_CAP = 128;
constexpr int ENTITY_LIGHT_CAP = 192;  // ambient + shade
constexpr int WEAPON_MINIMUM_LIGHT = 24;

void R_DrawVisibleEntities();
void R_DrawWeaponModel();
// Adds the live dynamic lights reaching the entity's origin to ambient (only those
// with a radius when radius_needed), then applies the caps.
void R_EntityLighting(const render_entity* entity, int light, int radius_needed, mesh_lighting& lighting);
