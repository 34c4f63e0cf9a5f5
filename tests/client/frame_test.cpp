// The whole frame on the sample level: with the level loaded by the server and
// the client's state set as a signed-on client's would be, the screen update
// shows the 3D view with the status bar, the chase camera, eye offsets only in a
// single-player game, a damage flash and the underwater tint. Snapshots of those
// frames are kept in the build folder's "artefacts" as the run's pictures for a
// person to look at; they are not compared with stored pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/screen.h"
#include "client/statusbar.h"
#include "client/view.h"
#include "core/cvar.h"
#include "core/keys.h"
#include "core/msg.h"
#include "core/sizebuf.h"
#include "host/host.h"
#include "platform/ps2/display.h"
#include "platform/sim/frames.h"
#include "platform/sim/gs.h"
#include "render/draw.h"
#include "render/renderer.h"
#include "server/protocol.h"
#include "server/server.h"
#include "tests/support/display_support.h"
#include "tests/support/host_support.h"
#include "tools/kit/sample_progs.h"

namespace {

constexpr float FRAME_SECONDS = 0.05f;

class ClientFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestSnapshot_Start();

    TestHost_Init(TestHost_MakeSampleGame());
    ASSERT_EQ(host_initialized, 1);
    key_dest = key_game;
    SpawnServer("start");
    ASSERT_EQ(sv.active, 1);

    // The client's side of a signed-on single-player game at the player start.
    cl_session.state = CONNECTION_CONNECTED;
    cl_session.signon = SIGNONS;
    cl.maxclients = 1;
    for (int i = 0; i < MAX_MODELS; i++) cl.model_precache[i] = sv.models[i];
    cl.world_model = cl.model_precache[1];
    R_PrepareNewMap();
    cl.view_entity = 1;
    client_entities[0].model = cl.world_model;
    Place(128, 256, 25);
    cl.view_height = 22;
    cl.stats[STAT_HEALTH] = 100;
    cl.stats[STAT_ARMOR] = 50;
    cl.stats[STAT_AMMO] = 25;
    cl.stats[STAT_SHELLS] = 25;
    cl.items = 1 | 0x100 | 0x2000;  // shotgun, shells, armour 1
    cl.stats[STAT_ACTIVEWEAPON] = 1;
    for (int i = 1; i < MAX_MODELS && sv.model_precache[i]; i++)
      if (!std::strcmp(sv.model_precache[i], KIT_SAMPLE_WEAPON_MODEL)) cl.stats[STAT_WEAPON] = i;
    ASSERT_NE(cl.stats[STAT_WEAPON], 0);
    host_globals.frame_time = FRAME_SECONDS;
    for (int frame = 0; frame < 3; frame++) Frame();
  }

  void Place(float x, float y, float z) {
    float* origin = client_entities[1].origin;
    origin[0] = x;
    origin[1] = y;
    origin[2] = z;
  }

  // One screen update, as the host frame makes it.
  void Frame() {
    host_globals.real_time += FRAME_SECONDS;
    cl.old_time = cl.time;
    cl.time += FRAME_SECONDS;
    cl.last_message_time = static_cast<float>(host_globals.real_time);
    SCR_RedrawScreen();
  }

  // Runs one frame and keeps its snapshot under the given name.
  void SnapshotFrame(const std::string& name) {
    const int frame = TestSnapshot_Ask();
    Frame();
    ASSERT_EQ(Sim_FramesShown(), frame);
    TestSnapshot_Keep(frame, "frame-" + name);
  }

  // The colour the display shows for a frame pixel.
  std::uint32_t Shown(int x, int y) {
    std::vector<std::uint32_t> image;
    int width = 0, height = 0;
    Sim_GsDisplayedImage(image, width, height);
    return image[static_cast<std::size_t>(y * width + x)];
  }
};

TEST_F(ClientFrameTest, ShowsTheStatusBarUnderTheView) {
  SnapshotFrame("status-bar");
  EXPECT_EQ(statusbar_lines, 2 * STATUSBAR_LINES);  // "viewsize" 100
  EXPECT_GT(cl.stats[STAT_HEALTH], 0);
  // Between the armour number and the face the main bar shows as it is drawn.
  const int strip = (vid.width - STATUSBAR_WIDTH) / 2, top = vid.height - STATUSBAR_LINES;
  const pic* bar = statusbar_pics.main_bar;
  for (int y = 0; y < STATUSBAR_LINES; y++)
    for (int x = 98; x < 110; x++)
      ASSERT_EQ(TestDraw_Pixel(strip + x, top + y), Draw_PicPixels(bar)[y * Draw_PicWidth(bar) + x])
          << x << "," << y;
  // The view sits above both bars.
  EXPECT_LE(screen_view_rectangle.y + screen_view_rectangle.height, vid.height - 2 * STATUSBAR_LINES);
}

TEST_F(ClientFrameTest, TheChaseCameraLooksFromBehindAtTheAimedPoint) {
  const vector3 eyes = r_view.origin;  // the last frame's, from the player's eyes
  Cvar_Set("chase_active", "1");
  SnapshotFrame("chase");
  // Yaw 0: the camera is 100 units back along x and 16 up, off the eyes' line.
  EXPECT_NEAR(r_view.origin.x, eyes.x - 100, 0.5);
  EXPECT_NEAR(r_view.origin.y, eyes.y, 0.5);
  EXPECT_NEAR(r_view.origin.z, eyes.z + 16, 0.5);
}

TEST_F(ClientFrameTest, EyeOffsetsMoveTheEyeOnlyInASinglePlayerGame) {
  std::vector<scoreboard_entry> scores(4);
  cl.scores = scores.data();
  const char* const names[3] = {"scr_ofsx", "scr_ofsy", "scr_ofsz"};
  const float offsets[3] = {3, 2, 4};  // forward, right, up
  const float moves[3] = {3, -2, 4};   // along x, y, z at yaw 0: right is -y
  for (int maxclients : {1, 2, 4}) {
    SCOPED_TRACE(maxclients);
    cl.maxclients = maxclients;
    for (const char* name : names) Cvar_Set(name, "0");
    Frame();
    const vector3 eye = r_view.origin;
    for (int i = 0; i < 3; i++) Cvar_Set(names[i], std::to_string(offsets[i]).c_str());
    Frame();
    const bool single = maxclients == 1;
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(Cvar_GetValue(names[i]), single ? offsets[i] : 0) << names[i];
      EXPECT_NEAR(r_view.origin[i], eye[i] + (single ? moves[i] : 0), 1e-3) << names[i];
    }
  }
  cl.scores = nullptr;
}

TEST_F(ClientFrameTest, DamageFlashesTheScreenRedAndFades) {
  static byte data[16];
  network_message.data = data;
  network_message.capacity = sizeof(data);
  SZ_Clear(&network_message);
  MSG_WriteByte(&network_message, 0);   // armour
  MSG_WriteByte(&network_message, 40);  // blood
  for (int i = 0; i < 3; i++) MSG_WriteCoordinate(&network_message, 0);
  MSG_StartReading();
  View_ParseDamage();
  EXPECT_EQ(cl.colour_shifts[CSHIFT_DAMAGE].percent, 60);

  SnapshotFrame("damage-flash");
  // Palette entry 0 is black in the base palette: the flash turns it red.
  const byte* base = host_globals.base_palette;
  ASSERT_EQ(base[0], 0);
  EXPECT_GT(vid_state.palette[0], 0);
  EXPECT_EQ(vid_state.palette[1], base[1]);
  EXPECT_EQ(vid_state.palette[2], base[2]);

  for (int frame = 0; frame < 10; frame++) Frame();
  EXPECT_EQ(cl.colour_shifts[CSHIFT_DAMAGE].percent, 0);
  Frame();
  EXPECT_EQ(vid_state.palette[0], base[0]);
}

TEST_F(ClientFrameTest, AnEyeUnderWaterTintsTheView) {
  // Into the sample level's pool, deep enough for the eye to be under the surface.
  Place(1280, 1024, 8);
  cl.on_ground = 0;
  SnapshotFrame("underwater");

  EXPECT_EQ(cl.colour_shifts[CSHIFT_CONTENTS].percent, contents_shift_water.percent);
  const byte* base = host_globals.base_palette;
  int changed = 0;
  for (int i = 0; i < VID_PALETTE_SIZE; i++) changed += vid_state.palette[i] != base[i];
  EXPECT_GT(changed, VID_PALETTE_SIZE / 2);
}

}  // namespace
