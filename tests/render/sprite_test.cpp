// The sprite renderer: the eye on or behind the picture's plane, upright sprites
// seen from straight above, clipping by the frustum, the axes of the rolled type,
// frame choice, runs of 8 and 1 pixels, the see-through index, depth ties, and the
// fatal orientation type.
#include "render/sprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/model.h"
#include "render/model_sprite.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "tests/support/fatal.h"
#include "tests/support/render_entities_support.h"
#include "tests/support/render_support.h"

namespace {

constexpr int SPRITE_COLOUR = 251;

// A long room, the eye at (64, 256, 128) looking along +x, one frame drawn.
struct SpriteBench {
  std::string game;
  explicit SpriteBench() {
    game = TestRender_StartLongRoom();
    TestRender_Frame();
  }
  model* Load(int type, int width = 32, int height = 32, int colour = SPRITE_COLOUR) {
    return TestRender_LoadSprite(game, TestRender_SquareSprite(type, width, height, colour),
                                 "progs/s" + std::to_string(serial++) + ".spr");
  }
  // Frame pixels of the sprite's colour after a frame with the entity.
  int Drawn(model* m, const vector3& origin, const vector3& angles = {0, 0, 0}) {
    render_entity e;
    TestRender_PlaceEntity(e, m, origin, angles);
    TestRender_Frame();
    return Count();
  }
  static int Count() {
    int n = 0;
    for (int y = 0; y < r_view.bottom; y++)
      for (int x = 0; x < r_view.right; x++) n += TestRender_Pixel(x, y) == SPRITE_COLOUR;
    return n;
  }
  int serial = 0;
};

TEST(SpriteDraw, AParallelSpriteCoversItsProjectedSquareAtItsDepth) {
  SpriteBench bench;
  const int drawn = bench.Drawn(bench.Load(KIT_SPRITE_PARALLEL), {264, 256, 128});
  const float side = 32 * x_scale / 200;  // 32 units at 200
  EXPECT_GT(drawn, static_cast<int>((side - 2) * (side - 2)));
  EXPECT_LT(drawn, static_cast<int>((side + 2) * (side + 2)));
  EXPECT_NEAR(TestRender_Depth(r_view.right / 2, r_view.bottom / 2), 32768.0 / 200.0, 1);
}

TEST(SpriteDraw, TheEyeOnOrBehindThePlaneDrawsNothing) {
  SpriteBench bench;
  model* oriented = bench.Load(KIT_SPRITE_ORIENTED);
  // Type 3 with yaw 0 faces +x: seen from the eye at x = 64 its plane's normal
  // points away from the viewer only when the sprite is ahead, not when level
  // with the eye or behind it.
  EXPECT_GT(bench.Drawn(oriented, {264, 256, 128}), 100);
  EXPECT_EQ(bench.Drawn(oriented, {264, 256, 128}, {0, 180, 0}), 0);  // turned round: seen from behind
  EXPECT_EQ(bench.Drawn(oriented, {264, 256, 128}, {0, 90, 0}), 0);   // edge-on: the eye on the plane
}

TEST(SpriteDraw, UprightSpritesSeenFromStraightAboveOrBelowDrawNothing) {
  SpriteBench bench;
  model* upright = bench.Load(KIT_SPRITE_PARALLEL_UPRIGHT);
  model* facing = bench.Load(KIT_SPRITE_FACING_UPRIGHT);
  EXPECT_GT(bench.Drawn(upright, {264, 256, 128}), 100);
  EXPECT_GT(bench.Drawn(facing, {264, 256, 128}), 100);
  TestRender_SetView({264, 256, 200}, {90, 0, 0});  // looking straight down
  EXPECT_EQ(bench.Drawn(upright, {264, 256, 40}), 0);
  EXPECT_EQ(bench.Drawn(facing, {264, 256, 40}), 0);
  TestRender_SetView({264, 256, 40}, {-90, 0, 0});  // straight up
  EXPECT_EQ(bench.Drawn(upright, {264, 256, 200}), 0);
  // A little off the vertical the parallel upright one shows again.
  TestRender_SetView({264, 256, 200}, {80, 0, 0});
  EXPECT_GT(bench.Drawn(upright, {300, 256, 40}), 0);
}

TEST(SpriteDraw, ClippedByTheFrustumOrOutsideIt) {
  SpriteBench bench;
  model* big = bench.Load(KIT_SPRITE_PARALLEL, 64, 64);
  // Beyond the left plane entirely: clipped to nothing.
  EXPECT_EQ(bench.Drawn(big, {164, 256 + 400, 128}), 0);
  // Across the top-left corner: clipped by two planes, drawn only inside the view.
  const int drawn = bench.Drawn(big, {100, 256 + 36, 128 + 36});
  EXPECT_GT(drawn, 0);
  EXPECT_GT(TestRender_Pixel(0, 0) == SPRITE_COLOUR, 0);
}

TEST(SpriteAxes, RolledParallelTypeTurnsAboutTheViewDirection) {
  SpriteBench bench;
  render_entity e;
  TestRender_PlaceEntity(e, bench.Load(KIT_SPRITE_PARALLEL_ORIENTED), {264, 256, 128}, {0, 0, 90});
  client_visible_entity_count = 0;
  currententity = &e;
  entity_origin = {264, 256, 128};
  VectorSub(view_origin, entity_origin, model_origin);
  R_DrawSprite();
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(sprite_state.right[i], view_up[i], 1e-6);
    EXPECT_NEAR(sprite_state.up[i], -view_right[i], 1e-6);
    EXPECT_EQ(sprite_state.forward[i], view_forward[i]);
  }
}

TEST(SpriteFrames, GroupMembersByTimeAndAFrameOutOfRange) {
  const std::string game = TestRender_Start();
  kit_sprite sprite = TestRender_SquareSprite(KIT_SPRITE_PARALLEL, 4, 4, 10);
  kit_sprite_frame group;
  group.group = true;
  group.intervals = {0.1f, 0.2f, 0.3f};
  for (int k = 0; k < 3; k++) {
    kit_sprite_picture p = sprite.frames[0].pictures[0];
    p.pixels.assign(16, static_cast<unsigned char>(20 + k));
    group.pictures.push_back(p);
  }
  sprite.frames.push_back(group);
  model* m = TestRender_LoadSprite(game, sprite, "progs/group.spr");
  sprite_header* header = static_cast<sprite_header*>(m->cache.data);
  render_entity e{};
  e.model = m;
  currententity = &e;
  e.frame = 1;
  struct {
    double time;
    int colour;
  } cases[] = {{0.15, 21}, {0.3, 20}, {0.25, 22}};
  for (const auto& c : cases) {
    cl.time = c.time;
    EXPECT_EQ(Sprite_FramePixels(R_SelectSpriteFrame(header))[0], c.colour) << c.time;
  }
  e.frame = 2;  // the frame count
  testing::internal::CaptureStdout();
  EXPECT_EQ(Sprite_FramePixels(R_SelectSpriteFrame(header))[0], 10);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("R_DrawSprite: no such frame 2\n"),
            std::string::npos);
}

TEST(SpriteFrames, AnOrientationTypeOutsideTheFiveIsFatal) {
  SpriteBench bench;
  model* m = bench.Load(KIT_SPRITE_PARALLEL);
  static_cast<sprite_header*>(m->cache.data)->type = 5;
  render_entity e;
  TestRender_PlaceEntity(e, m, {264, 256, 128});
  EXPECT_SYS_ERROR(TestRender_Frame(), "R_DrawSprite: Bad sprite type 5");
}

TEST(SpriteClip, AQuadrilateralGainsAtMostOnePointAPlaneAndOverflowIsCountedNotStored) {
  clip_plane plane{};
  plane.normal = {1, 0, 0};
  plane.distance = 0;
  // A square across the plane: 4 points become 4 (two kept, two made).
  sprite_polygon_current = 0;
  const sprite_polygon_point square[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  for (int i = 0; i < 4; i++) sprite_polygon[0][i] = square[i];
  EXPECT_EQ(R_ClipSpritePolygon(4, plane), 4);
  EXPECT_EQ(sprite_polygon_current, 1);
  for (int i = 0; i < 4; i++) EXPECT_GE(sprite_polygon[1][i].x, 0.0f);

  // A zigzag of 19 points crossing the plane at every edge would make 28: the
  // count says so (the caller's "too many points"), the buffer holds 20.
  sprite_polygon_current = 0;
  for (int i = 0; i < 19; i++) sprite_polygon[0][i] = {(i % 2) ? 1.0f : -1.0f, static_cast<float>(i), 0};
  sprite_polygon[1][SPRITE_POLYGON_POINTS] = {42, 42, 42};
  EXPECT_GE(R_ClipSpritePolygon(19, plane), SPRITE_POLYGON_POINTS);
  EXPECT_EQ(sprite_polygon[1][SPRITE_POLYGON_POINTS].x, 42);  // the spare slot untouched
}

// ---------------------------------------------------------------------------
// Spans on a frame of their own

constexpr int W = 40, H = 4;
byte frame[W * H];
int16_t depth[W * H];
byte texels[16 * 2];

// Gradients that give s = column x 1.5 texels (plus half a texel), t = 0, and a
// constant 1/z of 1/256, with a 16-wide texture whose texel at s is s.
void SetUpSpans() {
  TestRender_UseFrame(frame, depth, W, H, 0);
  for (int i = 0; i < 32; i++) texels[i] = static_cast<byte>(i % 16 + 1);
  texture_block = texels;
  texture_width = 16;
  zi_origin = 1.0f / 256;
  zi_step_u = 0;
  zi_step_v = 0;
  s_over_z_origin = 0.5f / 256;
  s_over_z_step_u = 1.5f / 256;
  s_over_z_step_v = 0;
  t_over_z_origin = 0;
  t_over_z_step_u = 0;
  t_over_z_step_v = 0;
  s_adjust = 0;
  t_adjust = 0;
  s_extent = (16 << 16) - 1;
  t_extent = (2 << 16) - 1;
}

void DrawSpan(int u, int count) {
  sprite_span spans[2] = {{u, 1, count}, {0, 0, SPRITE_SPAN_END}};
  D_DrawSpriteSpans(spans);
}

// With 1/z changing along the span, perspective is exact at columns 0 and 8 (the
// two runs' starts) and linear between them.
TEST(SpriteSpans, NinePixelsAreARunOfEightAndARunOfOne) {
  SetUpSpans();
  zi_step_u = 1.0f / 1024;
  s_over_z_origin = 0.5f / 256;
  s_over_z_step_u = 1.0f / 256;
  auto exact = [](int x) {
    const float sz = s_over_z_origin + 1.0f * s_over_z_step_v + static_cast<float>(x) * s_over_z_step_u;
    const float zi = zi_origin + 1.0f * zi_step_v + static_cast<float>(x) * zi_step_u;
    int s = static_cast<int>(sz * (65536.0f / zi));
    return s < 0 ? 0 : (s > s_extent ? s_extent : s);
  };
  DrawSpan(0, 9);
  const int s0 = exact(0), s8 = exact(8);
  const int step = (s8 - s0) >> 3;
  for (int x = 0; x < 8; x++) EXPECT_EQ(frame[W + x], texels[(s0 + step * x) >> 16]) << x;
  EXPECT_EQ(frame[W + 8], texels[s8 >> 16]);
  EXPECT_EQ(frame[W + 9], 0);
  // Columns 0 and 8 really differ in perspective from a straight line over 9.
  ASSERT_NE(exact(4) >> 8, (s0 + step * 4) >> 8);

  // A one-pixel span: one texel, no division by the run's length.
  SetUpSpans();
  DrawSpan(3, 1);
  EXPECT_EQ(frame[W + 3], texels[5]);
  EXPECT_EQ(frame[W + 2], 0);
  EXPECT_EQ(frame[W + 4], 0);
}

TEST(SpriteSpans, TexelTwoFiftyFiveChangesNeitherFrameNorDepth) {
  SetUpSpans();
  texels[2] = SPRITE_TRANSPARENT;  // column 1 (s = 2.0)
  for (int16_t& d : depth) d = -5;
  DrawSpan(0, 4);
  EXPECT_EQ(frame[W + 1], 0);
  EXPECT_EQ(depth[W + 1], -5);
  EXPECT_EQ(frame[W + 0], texels[0]);
  EXPECT_EQ(depth[W + 0], 128);  // (1/256 x 2^31) >> 16
}

TEST(SpriteSpans, EqualDepthIsDrawnNearerIsKept) {
  SetUpSpans();
  depth[W + 0] = 128;
  depth[W + 1] = 129;
  DrawSpan(0, 2);
  EXPECT_EQ(frame[W + 0], texels[0]);
  EXPECT_EQ(frame[W + 1], 0);
  EXPECT_EQ(depth[W + 1], 129);
}

TEST(SpriteSpans, ANearerThanRepresentableDepthSaturates) {
  SetUpSpans();
  zi_origin = 4.0f;  // 1/z x 2^31 beyond the int range
  DrawSpan(0, 2);
  EXPECT_EQ(depth[W + 0], 32767);
}

}  // namespace
