// Particles: the pool's size, the particle message, sprays and trails by kind, the
// tracers' alternation, a colour explosion's colours, how long the ramped kinds
// live, how each kind moves, pool exhaustion, the plotter's near limit and sizes,
// and a point file larger than the pool.
#include "render/particles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "core/cvar.h"
#include "core/msg.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "server/server.h"
#include "tests/support/models_support.h"
#include "tests/support/render_support.h"

namespace {

int ActiveCount() {
  int n = 0;
  for (particle* p = particle_active_list; p; p = p->next) n++;
  return n;
}

int FreeCount() {
  int n = 0;
  for (particle* p = particle_free_list; p; p = p->next) n++;
  return n;
}

// Each start-up runs in a process of its own.
void ExpectPool(const std::vector<std::string>& arguments, int count) {
  TestRender_Start(vid_build_vga, arguments);
  EXPECT_EQ(particle_count, count);
  EXPECT_EQ(FreeCount(), count);
  EXPECT_EQ(ActiveCount(), 0);
}

TEST(ParticlePool, DefaultSize) { ExpectPool({}, 2048); }
TEST(ParticlePool, ASmallRequestIsRaisedToTheMinimum) { ExpectPool({"-particles", "100"}, 512); }
TEST(ParticlePool, ALargeRequestIsKept) { ExpectPool({"-particles", "3000"}, 3000); }

TEST(ParticleEffects, AMessageOfCount255IsAnExplosionWhateverItsColour) {
  TestRender_Start();
  byte bytes[64];
  sizebuf message{0, 0, bytes, sizeof(bytes), 0};
  MSG_WriteCoordinate(&message, 10);
  MSG_WriteCoordinate(&message, 20);
  MSG_WriteCoordinate(&message, 30);
  for (int i = 0; i < 3; i++) MSG_WriteChar(&message, 16);
  MSG_WriteByte(&message, 255);
  MSG_WriteByte(&message, 0x4A);
  const sizebuf saved = network_message;
  network_message = message;
  MSG_StartReading();
  R_ParticleEffectMessage();
  network_message = saved;
  EXPECT_EQ(ActiveCount(), PARTICLE_EXPLOSION);
  for (particle* p = particle_active_list; p; p = p->next) {
    EXPECT_EQ(p->colour, particle_ramp_1[0]);
    EXPECT_TRUE(p->kind == PARTICLE_EXPLODE || p->kind == PARTICLE_EXPLODE2);
  }
}

TEST(ParticleEffects, ASprayKeepsItsColourRowAndMovesWithItsDirection) {
  TestRender_Start();
  R_SprayParticles({0, 0, 0}, {1, -2, 0.5f}, 0x4A, 20);
  EXPECT_EQ(ActiveCount(), 20);
  std::set<int> colours;
  for (particle* p = particle_active_list; p; p = p->next) {
    colours.insert(static_cast<int>(p->colour));
    EXPECT_EQ(p->kind, PARTICLE_SLOW_GRAVITY);
    EXPECT_EQ(p->velocity.x, 15);
    EXPECT_EQ(p->velocity.y, -30);
    EXPECT_EQ(p->velocity.z, 7.5f);
  }
  EXPECT_GE(*colours.begin(), 0x48);
  EXPECT_LE(*colours.rbegin(), 0x4F);
}

TEST(ParticleEffects, TrailsOverThirtyUnitsByKind) {
  TestRender_Start();
  struct {
    int kind;
    int count;
  } cases[] = {{128, 30}, {0, 10}, {1, 10}, {2, 10}, {4, 5}, {3, 10}, {5, 10}, {6, 10}, {128 + 4, 8}, {9, 0}};
  for (const auto& c : cases) {
    R_ResetParticles();
    vector3 start = {0, 0, 0};
    R_TrailParticles(start, {30, 0, 0}, c.kind);
    EXPECT_EQ(ActiveCount(), c.count) << c.kind;
  }
}

TEST(ParticleEffects, TracersAlternateSidewaysAndSwitchColourEveryFourth) {
  TestRender_Start();
  tracer_count = 0;
  vector3 start = {0, 0, 0};
  R_TrailParticles(start, {0, 30, 0}, 3);
  // Newest first: walk the list backwards into spawn order.
  std::vector<particle*> order;
  for (particle* p = particle_active_list; p; p = p->next) order.insert(order.begin(), p);
  ASSERT_EQ(order.size(), 10u);
  for (std::size_t i = 0; i < order.size(); i++) {
    const particle* p = order[i];
    EXPECT_EQ(p->colour, 52 + ((i & 4) ? 8 : 0)) << i;
    // Along +y: (30 v.y, -30 v.x, 0) on odd counts after the step, the reverse on even.
    EXPECT_EQ(p->velocity.x, (i % 2 == 0) ? 30 : -30) << i;
    EXPECT_EQ(p->kind, PARTICLE_STATIC);
  }
  EXPECT_EQ(tracer_count, 10);
}

TEST(ParticleEffects, AnEmptyPoolStopsEveryEffectQuietly) {
  TestRender_Start();
  R_ExplosionParticles({0, 0, 0});
  R_BlobExplosionParticles({0, 0, 0});
  R_LavaSplashParticles({0, 0, 0});
  R_TeleportParticles({0, 0, 0});
  render_entity e{};
  R_ParticleHalo(&e);
  EXPECT_EQ(ActiveCount(), particle_count);
  EXPECT_EQ(particle_free_list, nullptr);
}

TEST(ParticleEffects, EffectCounts) {
  TestRender_Start(vid_build_vga, {"-particles", "5000"});
  // clang-format off
  struct {
    void (*make)();
    int count;
  } cases[] = {
      {[] { R_ExplosionParticles({0, 0, 0}); },               1024},
      {[] { R_ColourExplosionParticles({0, 0, 0}, 10, 4); },  512},
      {[] { R_BlobExplosionParticles({0, 0, 0}); },           1024},
      {[] { R_LavaSplashParticles({0, 0, 0}); },              1024},
      {[] { R_TeleportParticles({0, 0, 0}); },                896},
      {[] { render_entity e{}; R_ParticleHalo(&e); },         162},
  };
  // clang-format on
  for (const auto& c : cases) {
    R_ResetParticles();
    c.make();
    EXPECT_EQ(ActiveCount(), c.count);
  }
}

// A colour explosion takes its colours in turn from first to first + count - 1; a
// count of 0 (a server may send it) gives every particle the first colour.
TEST(ParticleEffects, AColourExplosionCyclesThroughItsColours) {
  TestRender_Start();
  struct {
    int first, count;
  } cases[] = {{10, 4}, {200, 3}, {50, 1}, {77, 0}, {0, 7}};
  for (const auto& c : cases) {
    R_ResetParticles();
    R_ColourExplosionParticles({0, 0, 0}, c.first, c.count);
    int seen[256] = {};
    for (particle* p = particle_active_list; p; p = p->next) seen[static_cast<int>(p->colour)]++;
    // Particle i of the 512 takes first + i mod count.
    for (int colour = 0; colour < 256; colour++) {
      const int k = colour - c.first;
      int expected = 0;
      if (c.count == 0)
        expected = k == 0 ? 512 : 0;
      else if (k >= 0 && k < c.count)
        expected = 512 / c.count + (k < 512 % c.count ? 1 : 0);
      EXPECT_EQ(seen[colour], expected)
          << "first " << c.first << " count " << c.count << " colour " << colour;
    }
  }
}

// ---------------------------------------------------------------------------
// The frame pass

struct ParticleBench {
  ParticleBench() {
    TestRender_Start();
    kit_world_desc d;
    d.boxes = {TestRender_Room(0, 0, 0, 2048, 512, 256)};
    TestRender_LoadWorld(TestRender_BuildWorld(d));
    TestRender_SetView({64, 256, 128}, {0, 0, 0});
    cl.time = 0;
    cl.old_time = 0;
    TestRender_Frame();
  }
  // Frames of dt seconds until the active list is empty; returns the time taken.
  double RunUntilEmpty(double dt) {
    while (particle_active_list && cl.time < 10) {
      cl.old_time = cl.time;
      cl.time += dt;
      TestRender_Frame();
    }
    return cl.time;
  }
};

TEST(ParticleFrames, RampedKindsDieAtTheEndOfTheirRamp) {
  ParticleBench bench;
  struct {
    particle_kind kind;
    float ramp;
    double life;  // ramp length / speed: 8 / 10, 8 / 15, 6 / 5
  } cases[] = {{PARTICLE_EXPLODE, 0, 0.8}, {PARTICLE_EXPLODE2, 0, 8.0 / 15}, {PARTICLE_FIRE, 0, 1.2}};
  for (const auto& c : cases) {
    cl.time = cl.old_time = 0;
    R_ResetParticles();
    R_SprayParticles({500, 256, 128}, {0, 0, 0}, 0, PARTICLE_EXPLOSION);  // five-second die times
    for (particle* p = particle_active_list; p; p = p->next) {
      p->kind = c.kind;
      p->ramp = c.ramp;
    }
    const double end = bench.RunUntilEmpty(0.01);
    // Marked dead in the frame its ramp runs out, drawn once more, removed in the next.
    EXPECT_GT(end, c.life) << c.kind;
    EXPECT_LT(end, c.life + 0.035) << c.kind;
  }
}

// One frame of a tenth of a second under a gravity of 800 (4 units a second off
// the vertical speed): every kind moves by its velocity, then changes it its
// own way. Fire rises; explosions speed up by 4 dt, the second kind slows by dt;
// the second blob slows across but not up or down.
TEST(ParticleFrames, EachKindChangesItsVelocityItsOwnWay) {
  ParticleBench bench;
  // The server registers the gravity; the bench starts no server.
  static console_variable gravity{"sv_gravity", "800"};
  Cvar_RegisterVariable(&gravity);
  ASSERT_EQ(Cvar_GetValue("sv_gravity"), 800.0f);
  struct {
    particle_kind kind;
    vector3 velocity;  // from (100, -50, 20)
  } cases[] = {
      {PARTICLE_STATIC, {100, -50, 20}},       {PARTICLE_GRAVITY, {100, -50, 16}},
      {PARTICLE_SLOW_GRAVITY, {100, -50, 16}}, {PARTICLE_FIRE, {100, -50, 24}},
      {PARTICLE_EXPLODE, {140, -70, 24}},      {PARTICLE_EXPLODE2, {90, -45, 14}},
      {PARTICLE_BLOB, {140, -70, 24}},         {PARTICLE_BLOB2, {60, -30, 16}},
  };
  for (const auto& c : cases) {
    cl.old_time = 0;
    cl.time = 0;
    R_ResetParticles();
    R_SprayParticles({500, 256, 128}, {0, 0, 0}, 0, 1);
    particle* p = particle_active_list;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->next, nullptr);
    p->origin = {500, 256, 128};
    p->velocity = {100, -50, 20};
    p->kind = c.kind;
    p->ramp = 0;
    p->die_time = 5;
    cl.time = 0.1;
    TestRender_Frame();
    ASSERT_EQ(particle_active_list, p) << c.kind;
    EXPECT_NEAR(p->origin.x, 510, 1e-3) << c.kind;
    EXPECT_NEAR(p->origin.y, 251, 1e-3) << c.kind;
    EXPECT_NEAR(p->origin.z, 130, 1e-3) << c.kind;
    for (int j = 0; j < 3; j++) EXPECT_NEAR(p->velocity[j], c.velocity[j], 1e-3) << c.kind << " axis " << j;
  }
}

TEST(ParticleFrames, AClockThatRunsBackKeepsTheColoursOnTheirRamps) {
  ParticleBench bench;
  struct {
    particle_kind kind;
    std::set<int> ramp;
  } cases[] = {
      {PARTICLE_EXPLODE, {std::begin(particle_ramp_1), std::end(particle_ramp_1)}},
      {PARTICLE_EXPLODE2, {std::begin(particle_ramp_2), std::end(particle_ramp_2)}},
      {PARTICLE_FIRE, {std::begin(particle_ramp_3), std::end(particle_ramp_3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    cl.time = cl.old_time = 100;
    R_ResetParticles();
    R_SprayParticles({500, 256, 128}, {0, 0, 0}, 0, PARTICLE_EXPLOSION);
    for (particle* p = particle_active_list; p; p = p->next) {
      p->kind = c.kind;
      p->ramp = 1;
    }
    cl.time = 99;  // a second back, as a demo's time may jump
    TestRender_Frame();
    for (particle* p = particle_active_list; p; p = p->next) {
      EXPECT_GE(p->ramp, 0);
      ASSERT_EQ(c.ramp.count(static_cast<int>(p->colour)), 1u) << p->colour;
    }
  }
}

TEST(ParticleFrames, NearerThanEightUnitsIsNotDrawnFarIsDrawnAtTheMinimumSize) {
  ParticleBench bench;
  particle near_one{};
  near_one.origin = {64 + 7.5f, 256, 128};
  near_one.colour = 251;
  D_PlotParticle(&near_one);
  int coloured = 0;
  for (int y = 0; y < r_view.bottom; y++)
    for (int x = 0; x < r_view.right; x++) coloured += TestRender_Pixel(x, y) == 251;
  EXPECT_EQ(coloured, 0);

  particle far_one = near_one;
  far_one.origin = {64 + 1900, 256 + 200, 128};
  D_PlotParticle(&far_one);
  coloured = 0;
  for (int y = 0; y < r_view.bottom; y++)
    for (int x = 0; x < r_view.right; x++) coloured += TestRender_Pixel(x, y) == 251;
  EXPECT_EQ(coloured, particle_min_size * (particle_min_size << particle_y_shift));

  particle close_one = near_one;
  close_one.origin = {64 + 9, 256, 128};
  D_PlotParticle(&close_one);
  coloured = 0;
  for (int y = 0; y < r_view.bottom; y++)
    for (int x = 0; x < r_view.right; x++) coloured += TestRender_Pixel(x, y) == 251;
  EXPECT_EQ(coloured, particle_min_size * (particle_min_size << particle_y_shift) +
                          particle_max_size * (particle_max_size << particle_y_shift));
}

// A particle's square: its pixels and depths exactly, and where the depth buffer
// holds something nearer over part of it, only the rest.
TEST(ParticleFrames, ASquareIsDrawnWhereNothingNearerIsAndKeepsItsDepth) {
  ParticleBench bench;
  particle p{};
  p.origin = {64 + 9, 256 + 1, 128 - 1};
  p.colour = 251;
  D_PlotParticle(&p);
  int left = r_view.right, top = r_view.bottom, right = -1, bottom = -1, coloured = 0;
  for (int y = 0; y < r_view.bottom; y++)
    for (int x = 0; x < r_view.right; x++)
      if (TestRender_Pixel(x, y) == 251) {
        coloured++;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
        bottom = std::max(bottom, y);
      }
  const int width = right - left + 1, height = bottom - top + 1;
  ASSERT_EQ(width, particle_max_size);
  ASSERT_EQ(height, particle_max_size << particle_y_shift);
  ASSERT_EQ(coloured, width * height);
  const int z = TestRender_Depth(left, top);
  for (int y = top; y <= bottom; y++)
    for (int x = left; x <= right; x++) ASSERT_EQ(TestRender_Depth(x, y), z) << x << " " << y;

  // Again over a fresh frame whose left half of the square is nearer.
  TestRender_Frame();
  const int half = left + width / 2;
  for (int y = top; y <= bottom; y++)
    for (int x = left; x < half; x++) depth_buffer[y * depth_row_length + x] = INT16_MAX;
  D_PlotParticle(&p);
  for (int y = top - 1; y <= bottom + 1; y++)
    for (int x = left - 1; x <= right + 1; x++) {
      const bool drawn = y >= top && y <= bottom && x >= half && x <= right;
      EXPECT_EQ(TestRender_Pixel(x, y) == 251, drawn) << x << " " << y;
      if (y >= top && y <= bottom && x >= left && x <= right) {
        EXPECT_EQ(TestRender_Depth(x, y), drawn ? z : INT16_MAX) << x << " " << y;
      }
    }
}

// ---------------------------------------------------------------------------
// Point files

TEST(PointFile, MorePointsThanThePoolHolds) {
  const std::string game = TestRender_Start();
  std::string text;
  for (int i = 0; i < 3000; i++) text += std::to_string(i) + " 1.5 -2\n";
  TestModels_WriteFile(game, "maps/big.pts", text);
  std::snprintf(sv.name, sizeof(sv.name), "big");
  testing::internal::CaptureStdout();
  R_LoadPointFile_f();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Reading maps/big.pts...\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Not enough free particles\n"), std::string::npos);
  EXPECT_EQ(out.find("Not enough free particles\n"), out.rfind("Not enough free particles\n"));
  EXPECT_NE(out.find("2049 points read\n"), std::string::npos) << out;
  EXPECT_EQ(ActiveCount(), 2048);
  // Newest first: the last point made is 2047, colour (-2048) & 15.
  EXPECT_EQ(particle_active_list->origin.x, 2047);
  EXPECT_EQ(particle_active_list->colour, (-2048) & 15);
  EXPECT_EQ(particle_active_list->kind, PARTICLE_STATIC);
}

TEST(PointFile, AMissingFileOrAShortOne) {
  const std::string game = TestRender_Start();
  std::snprintf(sv.name, sizeof(sv.name), "none");
  testing::internal::CaptureStdout();
  R_LoadPointFile_f();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("couldn't open maps/none.pts\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Reading"), std::string::npos) << out;

  TestModels_WriteFile(game, "maps/three.pts", "1 2 3\n4 5 6\n7 8 9\nnot a point\n10 11 12\n");
  std::snprintf(sv.name, sizeof(sv.name), "three");
  testing::internal::CaptureStdout();
  R_LoadPointFile_f();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("3 points read\n"), std::string::npos);
  EXPECT_EQ(ActiveCount(), 3);
}

}  // namespace
