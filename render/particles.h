// Particles: one fixed pool of coloured points that sprays, explosions, splashes,
// trails and the halo of bright entities are made of, moved and aged once a frame
// and drawn as depth-tested squares sized by distance; and "pointfile", which shows
// a map's point file as static particles.
#pragma once

#include <cstdint>

#include "core/defs.h"
#include "core/maths.h"

struct render_entity;

enum particle_kind : int32_t {
  PARTICLE_STATIC = 0,
  PARTICLE_GRAVITY = 1,
  PARTICLE_SLOW_GRAVITY = 2,
  PARTICLE_FIRE = 3,
  PARTICLE_EXPLODE = 4,
  PARTICLE_EXPLODE2 = 5,
  PARTICLE_BLOB = 6,
  PARTICLE_BLOB2 = 7,
};

struct particle {
  vector3 origin;
  float colour;      // palette index
  particle* next;    // in the free or the active list
  vector3 velocity;  // units per second
  float ramp;        // position in the kind's colour ramp
  float die_time;    // client time after which it is removed
  int32_t kind;      // particle_kind
};

constexpr int PARTICLES_DEFAULT = 2048;
constexpr int PARTICLES_MINIMUM = 512;
constexpr int PARTICLE_EXPLOSION = 1024;         // a spray of this count is an explosion
constexpr int PARTICLE_MESSAGE_EXPLOSION = 255;  // the message's count for one
constexpr int PARTICLE_TRAIL_DENSE = 128;        // trail kinds from here are dense
constexpr int HALO_DIRECTIONS = 162;
constexpr float PARTICLE_NEAREST = 8.0f;  // nearer to the eye plane is not drawn

extern particle* particle_pool;
extern int32_t particle_count;
extern particle* particle_free_list;
extern particle* particle_active_list;
extern const int particle_ramp_1[8];
extern const int particle_ramp_2[8];
extern const int particle_ramp_3[6];
extern float halo_velocities[HALO_DIRECTIONS][3];
extern float halo_spin_radius;
extern int32_t tracer_count;
extern vector3 particle_axis_right, particle_axis_up, particle_axis_forward;

void R_SetupParticles();
void R_ResetParticles();
// Reads the particle message (origin, direction, count, colour) and sprays it.
void R_ParticleEffectMessage();
void R_SprayParticles(const vector3& origin, const vector3& direction, int colour, int count);
void R_ExplosionParticles(const vector3& origin);
void R_ColourExplosionParticles(const vector3& origin, int first_colour, int colour_count);
void R_BlobExplosionParticles(const vector3& origin);
void R_LavaSplashParticles(const vector3& origin);
void R_TeleportParticles(const vector3& origin);
// A trail from start (advanced along it) to end; kinds of 128 and above are dense.
void R_TrailParticles(vector3& start, const vector3& end, int kind);
void R_ParticleHalo(const render_entity* entity);
void R_LoadPointFile_f();
void R_UpdateAndDrawParticles();
void D_ParticlesOpen();
void D_ParticlesClose();
void D_PlotParticle(const particle* p);
