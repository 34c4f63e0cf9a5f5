// A scripted run of the stand-in through the menus: the engine started over the
// sample game runs host frames while an input script presses the pad's buttons;
// the menu opens from the console, goes through the single-player, load,
// options and key-binding pages, steps the screen size, binds a key and opens
// the quit confirmation. Each page's frame is kept as a snapshot in the build
// folder's "artefacts" for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/menu.h"
#include "client/menu_game.h"
#include "client/menu_options.h"
#include "core/cvar.h"
#include "core/keys.h"
#include "host/host.h"
#include "platform/sim/input_script.h"
#include "platform/sim/settings.h"
#include "tests/support/host_support.h"

namespace {

constexpr float FRAME_SECONDS = 0.05f;

class MenuRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    artefacts = (std::filesystem::current_path() / "artefacts").string();
    shots = artefacts + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(shots);
    Sim_SetSnapshotDirectory(shots);
    TestHost_Init(TestHost_MakeSampleGame());
    ASSERT_EQ(host_initialized, 1);
    for (int i = 0; i < 3; i++) Host_ProfiledFrame(FRAME_SECONDS);
  }

  // Presses the button in the next frame and lets it go in the one after; the
  // host runs both frames.
  void Press(const char* button) {
    const int frame = Sim_FramesShown() + 1;
    char script[128];
    std::snprintf(script, sizeof(script), "frame %d pad 0 press %s\nframe %d pad 0 release %s\n", frame, button,
                  frame + 1, button);
    std::string error;
    ASSERT_TRUE(Sim_SetInputScript(script, &error)) << error;
    Host_ProfiledFrame(FRAME_SECONDS);
    Host_ProfiledFrame(FRAME_SECONDS);
  }

  void Presses(std::initializer_list<const char*> buttons) {
    for (const char* button : buttons) Press(button);
  }

  // Runs one frame and keeps its snapshot under the given name.
  void Snapshot(const std::string& name) {
    const int frame = Sim_FramesShown() + 1;
    Sim_SetSnapshotFrames({frame});
    Host_ProfiledFrame(FRAME_SECONDS);
    ASSERT_EQ(Sim_FramesShown(), frame);
    char shot[32];
    std::snprintf(shot, sizeof(shot), "/snapshot-%04d", frame);
    for (const char* extension : {".png", ".ppm"}) {
      const std::string from = shots + shot + extension;
      if (std::filesystem::exists(from)) std::filesystem::rename(from, artefacts + "/menu-" + name + extension);
    }
  }

  std::string artefacts;
  std::string shots;
};

TEST_F(MenuRunTest, ThePadWorksTheMenus) {
  // Triangle is ESCAPE: from the console of a disconnected start it brings the
  // main menu.
  Press("triangle");
  ASSERT_EQ(key_dest, key_menu);
  ASSERT_EQ(menu_current, menu_main);
  Snapshot("main");

  Press("cross");
  ASSERT_EQ(menu_current, menu_single_player);
  Snapshot("single-player");
  Presses({"down", "cross"});
  ASSERT_EQ(menu_current, menu_load);
  Snapshot("load");
  Presses({"triangle", "triangle"});
  ASSERT_EQ(menu_current, menu_main);

  // Options: the screen size one step smaller.
  Presses({"down", "down", "cross"});
  ASSERT_EQ(menu_current, menu_options);
  const float size = Cvar_GetValue("viewsize");
  Presses({"down", "down", "down", "left"});
  EXPECT_EQ(Cvar_GetValue("viewsize"), size - 10);
  Snapshot("options");

  // Key bindings: "+attack" gets the square button's key ('/') as well.
  Presses({"up", "up", "up", "cross"});
  ASSERT_EQ(menu_current, menu_keys);
  Press("cross");
  ASSERT_EQ(menu_keys_capturing, 1);
  Snapshot("keys-capturing");
  Press("square");
  EXPECT_EQ(menu_keys_capturing, 0);
  Host_ProfiledFrame(FRAME_SECONDS);  // the queued "bind" runs
  ASSERT_NE(key_state.bindings['/'], nullptr);
  EXPECT_STREQ(key_state.bindings['/'], "+attack");
  Snapshot("keys");

  // The quit confirmation over the main menu; triangle says no.
  Presses({"triangle", "triangle", "down", "down", "cross"});
  ASSERT_EQ(menu_current, menu_quit);
  Snapshot("quit");
  Press("triangle");
  EXPECT_EQ(menu_current, menu_main);
  Press("triangle");
  EXPECT_EQ(menu_current, menu_none);
}

}  // namespace
