// The particle pool, every effect that fills it, the frame's move-age-draw pass,
// the square plotter and the point-file command.
#include "render/particles.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "client/client.h"
#include "core/args.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/hunk.h"
#include "core/msg.h"
#include "core/text.h"
#include "render/alias.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "server/server.h"

// The pool has particle_count entries on the hunk. Each particle is linked through next into
// either the free list or the active list.
particle* particle_pool;
int32_t particle_count;
particle* particle_free_list;
particle* particle_active_list;
// The colour ramps walked by R_StepRamp: ramp 1 for PARTICLE_EXPLODE, ramp 2 for PARTICLE_EXPLODE2
// and ramp 3 for PARTICLE_FIRE.
const int particle_ramp_1[8] = {111, 109, 107, 105, 103, 101, 99, 97};
const int particle_ramp_2[8] = {111, 110, 109, 108, 107, 106, 104, 102};
const int particle_ramp_3[6] = {109, 107, 6, 5, 4, 3};
// Random angular speeds for each halo direction. They are filled by R_ParticleHalo while the first
// entry is zero.
float halo_velocities[HALO_DIRECTIONS][3];
float halo_spin_radius = 16;
// Counts tracer particles. Bit 0 picks the side a tracer drifts to, and bit 2 adds 8 to the colour
// for four tracers out of every eight.
int32_t tracer_count;
// The view axes scaled for projection. They are set at the start of each update pass and used by
// D_PlotParticle.
vector3 particle_axis_right, particle_axis_up, particle_axis_forward;

namespace {

// The head of the free list moved to the front of the active list; null when the
// pool is used up.
particle* R_NewParticle() {
  // Both moves are constant time, and the newest particle always heads the active list.
  particle* p = particle_free_list;
  if (!p) return nullptr;
  particle_free_list = p->next;
  p->next = particle_active_list;
  particle_active_list = p;
  return p;
}

// Die times are absolute client times, narrowed to float.
inline float TimeFromNow(double seconds) { return static_cast<float>(cl.time + seconds); }

// The scattered burst that explosions share: position within 16 of the origin,
// speed up to 256 on each axis.
void R_ScatterBurst(particle* p, const vector3& origin) {
  for (int j = 0; j < 3; j++) {
    // The offsets are -16 to 15 and the speeds -256 to 255.
    p->origin[j] = origin[j] + static_cast<float>((std::rand() % 32) - 16);
    p->velocity[j] = static_cast<float>((std::rand() % 512) - 256);
  }
}

void R_MoveToFree(particle* p) {
  p->next = particle_free_list;
  particle_free_list = p;
}

// Moves a particle step further along its colour ramp; past the ramp's end it dies.
// A clock that went back (a demo's or server's time) gives a negative step: the
// ramp stays at its start rather than index before it.
void R_StepRamp(particle* p, float step, std::span<const int> ramp) {
  p->ramp += step;
  // A negative result, and NaN, both fail the >= test and reset to 0.
  if (!(p->ramp >= 0)) p->ramp = 0;
  // The float is truncated to an index, so 7.6 on an 8-entry ramp reads entry 7. At 8.0 the die
  // time of -1 lies before any non-negative client time, so the next pass frees the particle.
  if (p->ramp >= static_cast<float>(ramp.size()))
    p->die_time = -1;
  else
    p->colour = static_cast<float>(ramp.data()[static_cast<int>(p->ramp)]);
}

}  // namespace

void R_SetupParticles() {
  const int i = COM_FindParm("-particles");
  if (i && i + 1 < com_argc) {
    // A value that is not a number reads as 0 and is raised to PARTICLES_MINIMUM.
    particle_count = std::atoi(com_argv[i + 1]);
    if (particle_count < PARTICLES_MINIMUM) particle_count = PARTICLES_MINIMUM;
    // A pool whose size in bytes would not fit the hunk's int is asked for at the
    // largest that does; the hunk refuses it as it refuses any block too large.
    constexpr int most = INT_MAX / static_cast<int>(sizeof(particle));
    if (particle_count > most) particle_count = most;
  } else {
    particle_count = PARTICLES_DEFAULT;
  }
  // The clamp above keeps this product inside int.
  particle_pool =
      static_cast<particle*>(Hunk_Alloc(particle_count * static_cast<int>(sizeof(particle)), "particles"));
  // The lists can only be linked once the pool exists.
  R_ResetParticles();
}

void R_ResetParticles() {
  particle_free_list = particle_pool;
  particle_active_list = nullptr;
  // Links the pool in index order. With one particle the loop does nothing and the line below ends
  // the list.
  for (int i = 0; i < particle_count - 1; i++) particle_pool[i].next = &particle_pool[i + 1];
  if (particle_count > 0) particle_pool[particle_count - 1].next = nullptr;
}

void R_ParticleEffectMessage() {
  vector3 origin, direction;
  for (int i = 0; i < 3; i++) origin[i] = MSG_ReadCoordinate();
  // Each signed byte is scaled by 1/16, so 32 gives 2.0.
  for (int i = 0; i < 3; i++) direction[i] = static_cast<float>(MSG_ReadChar()) * 0.0625f;
  int count = MSG_ReadByte();
  const int colour = MSG_ReadByte();
  // The count arrives as a byte, so a reserved byte value is turned into PARTICLE_EXPLOSION to ask
  // for the explosion spray.
  if (count == PARTICLE_MESSAGE_EXPLOSION) count = PARTICLE_EXPLOSION;
  R_SprayParticles(origin, direction, colour, count);
}

void R_SprayParticles(const vector3& origin, const vector3& direction, int colour, int count) {
  // Stops quietly when the pool runs out; the particles already made stay.
  for (int i = 0; i < count; i++) {
    particle* p = R_NewParticle();
    if (!p) return;
    // A count equal to PARTICLE_EXPLOSION selects the explosion branch and ignores colour and
    // direction.
    if (count == PARTICLE_EXPLOSION) {
      p->die_time = TimeFromNow(5);
      p->colour = static_cast<float>(particle_ramp_1[0]);
      // The ramp starts at 0 to 3, so explosion particles begin partway along their ramp.
      p->ramp = static_cast<float>(std::rand() & 3);
      p->kind = (i & 1) ? PARTICLE_EXPLODE : PARTICLE_EXPLODE2;
      R_ScatterBurst(p, origin);
    } else {
      // Lifetimes are 0, 0.1, 0.2, 0.3 or 0.4 seconds.
      p->die_time = TimeFromNow(0.1 * (std::rand() % 5));
      // Keeps the colour's row of eight and randomises the low three bits, so 75 gives 72 to 79.
      p->colour = static_cast<float>((colour & ~7) + (std::rand() & 7));
      p->kind = PARTICLE_SLOW_GRAVITY;
      for (int j = 0; j < 3; j++) {
        p->origin[j] = origin[j] + static_cast<float>((std::rand() & 15) - 8);
        p->velocity[j] = direction[j] * 15;
      }
    }
  }
}

void R_ExplosionParticles(const vector3& origin) {
  const vector3 none = {0, 0, 0};
  R_SprayParticles(origin, none, 0, PARTICLE_EXPLOSION);
}

void R_ColourExplosionParticles(const vector3& origin, int first_colour, int colour_count) {
  for (int i = 0; i < 512; i++) {
    particle* p = R_NewParticle();
    if (!p) return;
    p->die_time = TimeFromNow(0.3);
    // Cycles through the colours: a first colour of 10 with 3 colours gives 10, 11, 12, 10 and so
    // on. A count of 0 or less gives only the first colour.
    p->colour = static_cast<float>(first_colour + (colour_count > 0 ? i % colour_count : 0));
    p->kind = PARTICLE_BLOB;
    R_ScatterBurst(p, origin);
  }
}

void R_BlobExplosionParticles(const vector3& origin) {
  for (int i = 0; i < PARTICLE_EXPLOSION; i++) {
    particle* p = R_NewParticle();
    if (!p) return;
    // rand() & 8 is 0 or 8, so the lifetime is 1 or 1.4 seconds.
    p->die_time = TimeFromNow(1 + (std::rand() & 8) * 0.05);
    if (i & 1) {
      p->kind = PARTICLE_BLOB;
      p->colour = static_cast<float>(66 + std::rand() % 6);
    } else {
      p->kind = PARTICLE_BLOB2;
      p->colour = static_cast<float>(150 + std::rand() % 6);
    }
    R_ScatterBurst(p, origin);
  }
}

void R_LavaSplashParticles(const vector3& origin) {
  // A 32 x 32 grid, up to 1024 particles.
  for (int a = -16; a < 16; a++) {
    for (int b = -16; b < 16; b++) {
      particle* p = R_NewParticle();
      if (!p) return;
      p->die_time = TimeFromNow(2 + (std::rand() & 31) * 0.02);
      p->colour = static_cast<float>(224 + (std::rand() & 7));
      p->kind = PARTICLE_SLOW_GRAVITY;
      vector3 dir;
      dir.x = static_cast<float>(b * 8 + (std::rand() & 7));
      dir.y = static_cast<float>(a * 8 + (std::rand() & 7));
      // The fixed z of 256 makes every normalised direction point mostly upward. The particle is
      // placed at the direction's x and y offset.
      dir.z = 256;
      p->origin.x = origin.x + dir.x;
      p->origin.y = origin.y + dir.y;
      p->origin.z = origin.z + static_cast<float>(std::rand() & 63);
      NormaliseVector(dir);
      // Speeds run from 50 to 113.
      ScaleVector(dir, static_cast<float>(50 + (std::rand() & 63)), p->velocity);
    }
  }
}

void R_TeleportParticles(const vector3& origin) {
  // 8 x 8 x 14 steps, up to 896 particles.
  for (int i = -16; i < 16; i += 4) {
    for (int j = -16; j < 16; j += 4) {
      for (int k = -24; k < 32; k += 4) {
        particle* p = R_NewParticle();
        if (!p) return;
        p->die_time = TimeFromNow(0.2 + (std::rand() & 7) * 0.02);
        p->colour = static_cast<float>(7 + (std::rand() & 7));
        p->kind = PARTICLE_SLOW_GRAVITY;
        vector3 dir = {static_cast<float>(j * 8), static_cast<float>(i * 8), static_cast<float>(k * 8)};
        p->origin.x = origin.x + static_cast<float>(i + (std::rand() & 3));
        p->origin.y = origin.y + static_cast<float>(j + (std::rand() & 3));
        p->origin.z = origin.z + static_cast<float>(k + (std::rand() & 3));
        NormaliseVector(dir);
        ScaleVector(dir, static_cast<float>(50 + (std::rand() & 63)), p->velocity);
      }
    }
  }
}

// start is advanced in place, so the caller sees it moved. Each particle lowers len by step, while
// start moves one unit along the normalised v.
void R_TrailParticles(vector3& start, const vector3& end, int kind) {
  vector3 v;
  VectorSub(end, start, v);
  float len = NormaliseVector(v);
  float step = 3;
  // Kinds offset by PARTICLE_TRAIL_DENSE ask for a step of 1 instead of 3.
  if (kind >= PARTICLE_TRAIL_DENSE) {
    step = 1;
    kind -= PARTICLE_TRAIL_DENSE;
  }
  // The client makes kinds 0-6 only; any other kind makes no trail.
  if (kind < 0 || kind > 6) return;

  while (len > 0) {
    particle* p = R_NewParticle();
    if (!p) return;
    len -= step;
    p->velocity = {0, 0, 0};
    p->die_time = TimeFromNow(2);
    switch (kind) {
      case 0:
      case 1:
        // Starting ramps of 0 to 3 or 2 to 5 stay inside the six entries of ramp 3.
        p->ramp = static_cast<float>(kind == 0 ? (std::rand() & 3) : (std::rand() & 3) + 2);
        p->colour = static_cast<float>(particle_ramp_3[static_cast<int>(p->ramp)]);
        p->kind = PARTICLE_FIRE;
        for (int j = 0; j < 3; j++) p->origin[j] = start[j] + static_cast<float>((std::rand() % 6) - 3);
        break;
      case 2:
      case 4:
        p->kind = PARTICLE_GRAVITY;
        p->colour = static_cast<float>(67 + (std::rand() & 3));
        for (int j = 0; j < 3; j++) p->origin[j] = start[j] + static_cast<float>((std::rand() % 6) - 3);
        // Kind 4 uses up 3 more of len per particle, so it makes about half as many particles as
        // kind 2.
        if (kind == 4) len -= 3;
        break;
      case 3:
      case 5:
        p->die_time = TimeFromNow(0.5);
        p->kind = PARTICLE_STATIC;
        p->colour = static_cast<float>((kind == 3 ? 52 : 230) + ((tracer_count & 4) ? 8 : 0));
        tracer_count++;
        p->origin = start;
        // The velocity is perpendicular to v in the horizontal plane, on alternating sides, at 30
        // times v's horizontal length.
        if (tracer_count & 1)
          p->velocity = {30 * v.y, -30 * v.x, 0};
        else
          p->velocity = {-30 * v.y, 30 * v.x, 0};
        break;
      default:  // 6
        p->colour = static_cast<float>(152 + (std::rand() & 3));
        p->kind = PARTICLE_STATIC;
        p->die_time = TimeFromNow(0.3);
        for (int j = 0; j < 3; j++) p->origin[j] = start[j] + static_cast<float>((std::rand() & 15) - 8);
        break;
    }
    VectorSum(start, v, start);
  }
}

void R_ParticleHalo(const render_entity* entity) {
  // The table is filled while its first entry is zero. If the draw for that entry is zero, the
  // table is filled again on the next call.
  if (halo_velocities[0][0] == 0)
    for (auto& row : halo_velocities)
      for (float& value : row) value = static_cast<float>(std::rand() & 255) * 0.01f;

  for (int n = 0; n < HALO_DIRECTIONS; n++) {
    // The angles grow with client time, which spins each direction.
    const double yaw = cl.time * static_cast<double>(halo_velocities[n][0]);
    const double pitch = cl.time * static_cast<double>(halo_velocities[n][1]);
    const vector3 forward = {static_cast<float>(std::cos(pitch) * std::cos(yaw)),
                             static_cast<float>(std::cos(pitch) * std::sin(yaw)),
                             static_cast<float>(-std::sin(pitch))};
    particle* p = R_NewParticle();
    if (!p) return;
    // The particle lives only 0.01 seconds, so the halo is rebuilt every frame it is wanted.
    p->die_time = TimeFromNow(0.01);
    p->colour = 111;
    p->kind = PARTICLE_EXPLODE;
    for (int j = 0; j < 3; j++)
      p->origin[j] = entity->origin[j] + mesh_normals[n][j] * 64 + forward[j] * halo_spin_radius;
  }
}

void R_LoadPointFile_f() {
  char name[MAX_OSPATH];
  // snprintf truncates a name too long for MAX_OSPATH.
  std::snprintf(name, sizeof(name), "maps/%s.pts", sv.name);
  std::FILE* file = nullptr;
  const int length = COM_OpenFileStream(name, &file);
  if (length < 0 || !file) {
    Con_PrintFormatted("couldn't open %s\n", name);
    return;
  }
  Con_PrintFormatted("Reading %s...\n", name);
  // In a pack the stream runs on into the next member: stop at this one's end.
  const long start = std::ftell(file);
  int c = 0;
  for (;;) {
    // Stops once the bytes read since start reach the member's length.
    if (std::ftell(file) - start >= length) break;
    vector3 point;
    // Stops at the first line that does not hold three numbers.
    if (std::fscanf(file, "%f %f %f\n", &point.x, &point.y, &point.z) != 3) break;
    c++;
    particle* p = R_NewParticle();
    if (!p) {
      Con_PrintFormatted("Not enough free particles\n");
      break;
    }
    // A die time far in the future keeps the points on screen.
    p->die_time = 99999;
    // Colours count down through 0 to 15: point 1 gets 15, point 2 gets 14 and point 16 gets 0.
    p->colour = static_cast<float>((-c) & 15);
    p->kind = PARTICLE_STATIC;
    p->velocity = {0, 0, 0};
    p->origin = point;
  }
  std::fclose(file);
  Con_PrintFormatted("%i points read\n", c);
}

void D_ParticlesOpen() {}
void D_ParticlesClose() {}

void R_UpdateAndDrawParticles() {
  D_ParticlesOpen();
  ScaleVector(view_right, x_scale_shrink, particle_axis_right);
  ScaleVector(view_up, y_scale_shrink, particle_axis_up);
  particle_axis_forward = view_forward;

  // ft is the frame time. t1, t2 and t3 move the ramps by 5, 10 and 15 entries a second.
  const float ft = static_cast<float>(cl.time - cl.old_time);
  const float t1 = ft * 5, t2 = ft * 10, t3 = ft * 15;
  // Gravity per frame: an sv_gravity of 800 with an ft of 0.02 gives 800 × 0.02 × 0.05 = 0.8.
  const float gravity = static_cast<float>(static_cast<double>(ft * Cvar_GetValue("sv_gravity")) * 0.05);
  const float d = 4 * ft;

  // The head is cleared first because the loop below only unlinks the successors of a live
  // particle.
  while (particle_active_list && static_cast<double>(particle_active_list->die_time) < cl.time) {
    particle* dead = particle_active_list;
    particle_active_list = dead->next;
    R_MoveToFree(dead);
  }

  for (particle* p = particle_active_list; p; p = p->next) {
    // Every dead successor is removed before p is drawn, so the list stays linked past the freed
    // ones.
    while (p->next && static_cast<double>(p->next->die_time) < cl.time) {
      particle* dead = p->next;
      p->next = dead->next;
      R_MoveToFree(dead);
    }

    // Drawn where it is before this frame's move.
    D_PlotParticle(p);
    VectorMultiplyAdd(p->origin, ft, p->velocity, p->origin);

    switch (p->kind) {
      case PARTICLE_STATIC: break;
      case PARTICLE_GRAVITY:
      case PARTICLE_SLOW_GRAVITY: p->velocity.z -= gravity; break;
      case PARTICLE_FIRE:
        R_StepRamp(p, t1, particle_ramp_3);
        p->velocity.z += gravity;
        break;
      case PARTICLE_EXPLODE:
        R_StepRamp(p, t2, particle_ramp_1);
        // Explode and blob particles speed up by a fraction 4 × ft of their velocity each frame.
        for (int j = 0; j < 3; j++) p->velocity[j] += p->velocity[j] * d;
        p->velocity.z -= gravity;
        break;
      case PARTICLE_EXPLODE2:
        R_StepRamp(p, t3, particle_ramp_2);
        for (int j = 0; j < 3; j++) p->velocity[j] -= p->velocity[j] * ft;
        p->velocity.z -= gravity;
        break;
      case PARTICLE_BLOB:
        for (int j = 0; j < 3; j++) p->velocity[j] += p->velocity[j] * d;
        p->velocity.z -= gravity;
        break;
      case PARTICLE_BLOB2:
        // Only x and y are damped; z is left to gravity.
        for (int j = 0; j < 2; j++) p->velocity[j] -= p->velocity[j] * d;
        p->velocity.z -= gravity;
        break;
      default: break;
    }
  }
  D_ParticlesClose();
}

void D_PlotParticle(const particle* p) {
  vector3 local;
  VectorSub(p->origin, view_origin, local);
  const float x = VectorDot(local, particle_axis_right);
  const float y = VectorDot(local, particle_axis_up);
  const float z = VectorDot(local, particle_axis_forward);
  // Points nearer than PARTICLE_NEAREST, or behind the view, are not drawn, and 1/z below stays
  // finite.
  if (z < PARTICLE_NEAREST) return;

  const float zi = 1.0f / z;
  // Adding 0.5 rounds the value, and SaturateToInt clamps it into int.
  const int u = SaturateToInt(static_cast<double>(x_centre + zi * x + 0.5f));
  const int w = SaturateToInt(static_cast<double>(y_centre - zi * y + 0.5f));
  // Only the top-left corner is tested. The square runs size columns to the right and rows rows
  // down from it.
  if (w > particle_bottom || u > particle_right || w < particle_top || u < particle_left) return;

  // 1/z scaled by 32768, so z = 64 gives 512. Larger values are nearer.
  const int depth = SaturateToInt(static_cast<double>(zi * 32768.0f));
  int size = depth >> particle_size_shift;
  if (size < particle_min_size) size = particle_min_size;
  if (size > particle_max_size) size = particle_max_size;
  // The row count is the width shifted by particle_y_shift.
  const int rows = size << particle_y_shift;
  const byte colour = static_cast<byte>(SaturateToInt(static_cast<double>(p->colour)));
  const int16_t z16 = static_cast<int16_t>(depth);
  // The rows' places in locals: the stores below may alias any global. Each row
  // is indexed from its end by a count rising to 0.
  int16_t* depth_entry = depth_buffer + (w * depth_row_length + u) + size;
  byte* pixel = frame_buffer + w * frame_row_bytes + u + size;
  const int32_t depth_row = depth_row_length, pixel_row = frame_row_bytes;
  for (int r = 0; r < rows; r++, depth_entry += depth_row, pixel += pixel_row) {
    for (std::ptrdiff_t c = -size; c != 0; c++) {
      // The <= test lets a nearer or equally near particle overwrite the pixel and the depth
      // entry.
      if (depth_entry[c] <= z16) {
        depth_entry[c] = z16;
        pixel[c] = colour;
      }
    }
  }
}
