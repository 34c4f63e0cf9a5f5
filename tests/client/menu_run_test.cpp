// A scripted run of the stand-in through the menus: the engine started over the
// sample game runs host frames while an input script presses the pad's buttons.
// The menu opens from the console, starts a new game, saves it to a slot, loads
// it back, steps the screen size, binds a key and quits through the
// confirmation. Each page's frame is kept as a snapshot in the build folder's
// "artefacts" for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/client_main.h"
#include "client/menu.h"
#include "client/menu_game.h"
#include "client/menu_options.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/keys.h"
#include "host/host.h"
#include "platform/sim/frames.h"
#include "platform/sim/input_script.h"
#include "server/server.h"
#include "tests/support/display_support.h"
#include "tests/support/files_support.h"
#include "tests/support/host_support.h"

namespace {

constexpr float FRAME_SECONDS = 0.05f;

class MenuRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestSnapshot_Start();
    TestHost_Init(TestHost_MakeSampleGame());
    ASSERT_EQ(host_initialized, 1);
    for (int i = 0; i < 3; i++) Host_ProfiledFrame(FRAME_SECONDS);
  }

  // Presses the button in the next frame and lets it go in the one after; the
  // host runs both frames.
  void Press(const char* button) {
    const int frame = Sim_FramesShown() + 1;
    char script[128];
    std::snprintf(script, sizeof(script), "frame %d pad 0 press %s\nframe %d pad 0 release %s\n", frame,
                  button, frame + 1, button);
    std::string error;
    ASSERT_TRUE(Sim_SetInputScript(script, &error)) << error;
    Host_ProfiledFrame(FRAME_SECONDS);
    Host_ProfiledFrame(FRAME_SECONDS);
  }

  void Frames(int count) {
    for (int i = 0; i < count; i++) Host_ProfiledFrame(FRAME_SECONDS);
  }

  void Presses(std::initializer_list<const char*> buttons) {
    for (const char* button : buttons) Press(button);
  }

  // Runs one frame and keeps its snapshot under the given name.
  void Snapshot(const std::string& name) {
    const int frame = TestSnapshot_Ask();
    Host_ProfiledFrame(FRAME_SECONDS);
    ASSERT_EQ(Sim_FramesShown(), frame);
    TestSnapshot_Keep(frame, "menu-" + name);
  }
};

TEST_F(MenuRunTest, ThePadPlaysThroughTheMenus) {
  // Triangle is ESCAPE: from the console of a disconnected start it brings the
  // main menu.
  Press("triangle");
  ASSERT_EQ(key_dest, key_menu);
  ASSERT_EQ(menu_current, menu_main);
  Snapshot("main");

  // Single player, new game: the sample level starts and the client signs on.
  Press("cross");
  ASSERT_EQ(menu_current, menu_single_player);
  Snapshot("single-player");
  Press("cross");
  EXPECT_EQ(key_dest, key_game);
  Frames(30);
  ASSERT_EQ(sv.active, 1);
  ASSERT_EQ(cl_session.signon, CLIENT_SIGNONS);

  // Saved to slot 0 through the save menu.
  Presses({"triangle", "cross", "up", "cross"});
  ASSERT_EQ(menu_current, menu_save);
  Snapshot("save");
  Press("cross");
  EXPECT_EQ(key_dest, key_game);
  Frames(2);
  ASSERT_TRUE(TestFiles_Exists(std::string(com_gamedir) + "/s0.sav"));

  // Loaded back through the load menu, which now shows the slot's comment.
  Presses({"triangle", "cross", "up", "cross"});
  ASSERT_EQ(menu_current, menu_load);
  EXPECT_EQ(menu_slot_loadable[0], 1);
  EXPECT_NE(std::string(menu_slot_texts[0]).find("The sample level"), std::string::npos)
      << menu_slot_texts[0];
  Snapshot("load");
  Press("cross");
  EXPECT_EQ(key_dest, key_game);
  Frames(30);
  ASSERT_EQ(sv.active, 1);
  EXPECT_EQ(cl_session.signon, CLIENT_SIGNONS);
  Snapshot("loaded-game");

  // Options: the screen size one step smaller.
  Presses({"triangle", "down", "down", "cross"});
  ASSERT_EQ(menu_current, menu_options);
  const float size = Cvar_GetValue("viewsize");
  Presses({"down", "down", "down", "left"});
  EXPECT_EQ(Cvar_GetValue("viewsize"), size - 10);
  Snapshot("options");

  // Key bindings: "+attack" gets the square button's key ('/').
  Presses({"up", "up", "up", "cross"});
  ASSERT_EQ(menu_current, menu_keys);
  Press("cross");
  ASSERT_EQ(menu_keys_capturing, 1);
  Snapshot("keys-capturing");
  Press("square");
  EXPECT_EQ(menu_keys_capturing, 0);
  Frames(1);  // the queued "bind" runs
  ASSERT_NE(key_state.bindings['/'], nullptr);
  EXPECT_STREQ(key_state.bindings['/'], "+attack");
  Snapshot("keys");

  // The quit confirmation over the main menu: triangle says no, R3 ('y') quits.
  Presses({"triangle", "triangle", "down", "down", "cross"});
  ASSERT_EQ(menu_current, menu_quit);
  Snapshot("quit");
  Press("triangle");
  EXPECT_EQ(menu_current, menu_main);
  Press("cross");
  ASSERT_EQ(menu_current, menu_quit);
  EXPECT_EXIT(Press("r3"), testing::ExitedWithCode(0), "");
}

}  // namespace
