// The sample level drawn from the player's start in the 640 x 480 build, through
// the whole engine started on the sample game, and shown through the display
// path. The snapshot is the run's artefact, for a person to look at. The frame's
// bytes and depths are the same on every build, which their hashes guard; a few
// more reviewed frames guard against regressions on the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "host/host.h"
#include "platform/ps2/display.h"
#include "platform/sim/snapshot.h"
#include "render/model.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "tests/support/host_support.h"
#include "tests/support/render_support.h"
#include "tools/kit/world_sample.h"

namespace {

struct SampleView {
  float pitch, yaw;
  uint32_t hash, depth_hash;
};

// Reviewed by eye (artefacts/sample-*.png): the corridor ahead closed by the
// sliding door, the lit walls to each side, the floor and the ceiling.
constexpr SampleView kStartView = {0, 0, 0x1a79613eu, 0x140305abu};
constexpr SampleView kHostViews[] = {{0, 90, 0xb028baa1u, 0x55ab4f10u},
                                     {20, 180, 0xdb120dedu, 0xfe79b9c5u},
                                     {-15, 270, 0xcbb622a5u, 0xd205f5dau}};

class SampleLevel : public testing::Test {
 protected:
  void SetUp() override {
    artefacts_ = TestRender_Artefacts();  // before the host moves to its game folder
    vid_build = &vid_build_vga;
    TestHost_Init(TestHost_MakeSampleGame());
    ASSERT_EQ(host_initialized, 1);
    TestRender_Watch();
    TestRender_UseWorld(Mod_FindAndLoad("maps/start.bsp", 1));
    // The level's doors and platforms where they stand, and the normal light style.
    door_.model = Mod_FindAndLoad("*1", 1);
    platform_.model = Mod_FindAndLoad("*2", 1);
    client_light_styles[0].length = 1;
    client_light_styles[0].map[0] = 'm';
  }

  uint32_t Draw(const SampleView& v) {
    const kit_vec3 start = Kit_SamplePlayerStart();
    return DrawFrom({start[0], start[1], start[2] + 22}, v);
  }

  uint32_t DrawFrom(const vector3& origin, const SampleView& v) {
    r_view.origin = origin;
    r_view.angles = {v.pitch, v.yaw, 0};
    r_view.fov_x = r_view.fov_y = 90;
    R_ApplyViewChange({0, 0, vid.width, vid.height, nullptr}, 0, vid.aspect);
    TestRender_AddEntity(&door_);
    TestRender_AddEntity(&platform_);
    TestRender_ExpectInvariants(TestRender_Frame());
    return TestRender_FrameHash();
  }

  std::string artefacts_;
  render_entity door_{}, platform_{};
};

TEST_F(SampleLevel, TheStartViewIsTheSameFrameOnEveryBuild) {
  const uint32_t hash = Draw(kStartView);
  VID_StorePalette(host_globals.base_palette);
  VID_PresentFrame();
  EXPECT_FALSE(Sim_SaveDisplayedImage(artefacts_ + "/sample-start").empty());
  TestRender_WriteDepthPng(artefacts_ + "/sample-start-depth.png");
  EXPECT_EQ(hash, kStartView.hash) << std::hex << hash;
  EXPECT_EQ(TestRender_DepthHash(), kStartView.depth_hash) << std::hex << TestRender_DepthHash();
}

// Reviewed by eye (artefacts/sample-courtyard.png, sample-pool.png) at a clock of
// 2.35 seconds: the courtyard's walls under its two-layer sky, and the pool's
// rippling surface in its stone basin. Sky spans, the sky's screen-to-texture
// mapping and turbulent spans are drawn nowhere else in the reviewed frames.
struct OutdoorView {
  const char* name;
  vector3 origin;
  SampleView view;
};
constexpr OutdoorView kOutdoorViews[] = {
    {"courtyard", {1060, 800, 200}, {-30, 45, 0x2d029d07u, 0x125eb542u}},
    {"pool", {1170, 910, 130}, {40, 40, 0xe16dfc29u, 0xa9489c57u}},
};

TEST_F(SampleLevel, TheCourtyardAndThePoolAreTheSameFramesOnEveryBuild) {
  cl.time = 2.35;
  for (const OutdoorView& o : kOutdoorViews) {
    const uint32_t hash = DrawFrom(o.origin, o.view);
    TestRender_WriteFramePng(artefacts_ + "/sample-" + o.name + ".png");
    EXPECT_EQ(hash, o.view.hash) << o.name << " " << std::hex << hash;
    EXPECT_EQ(TestRender_DepthHash(), o.view.depth_hash)
        << o.name << " " << std::hex << TestRender_DepthHash();
  }
}

#if !defined(__mips__)
TEST_F(SampleLevel, ReviewedViewsOnTheHost) {
  for (const SampleView& v : kHostViews) {
    const TestRenderForms before = TestRender_HostForms();
    const uint32_t hash = Draw(v);
    // Textured spans and span depths: the frames the portable drawers must match
    // are the host forms' own.
    TestRender_ExpectHostForm(TEST_TEXTURED_SPANS, before, false);
    TestRender_ExpectHostForm(TEST_SPAN_DEPTHS, before, false);
    TestRender_WriteFramePng(artefacts_ + "/sample-" + std::to_string(static_cast<int>(v.yaw)) + ".png");
    EXPECT_EQ(hash, v.hash) << v.pitch << " " << v.yaw << " " << std::hex << hash;
    EXPECT_EQ(TestRender_DepthHash(), v.depth_hash)
        << v.pitch << " " << v.yaw << " " << std::hex << TestRender_DepthHash();
  }
}

// The host draws textured spans in its vector form; the portable form, the MIPS
// build's, gives the same frames and depths.
TEST_F(SampleLevel, ThePortableSpanDrawerGivesTheSameViewsOnTheHost) {
  d_portable_spans = true;
  for (const SampleView& v : {kStartView, kHostViews[0], kHostViews[1], kHostViews[2]}) {
    const TestRenderForms before = TestRender_HostForms();
    EXPECT_EQ(Draw(v), v.hash) << v.pitch << " " << v.yaw;
    TestRender_ExpectHostForms(before, true);
    EXPECT_EQ(TestRender_DepthHash(), v.depth_hash) << v.pitch << " " << v.yaw;
  }
  cl.time = 2.35;
  for (const OutdoorView& o : kOutdoorViews) {
    EXPECT_EQ(DrawFrom(o.origin, o.view), o.view.hash) << o.name;
    EXPECT_EQ(TestRender_DepthHash(), o.view.depth_hash) << o.name;
  }
}
#endif

}  // namespace
