// The engine started on the sample game draws its console over the console
// background and shows it through the display path. The snapshot of that frame is
// kept in the build folder as the run's artefact for a person to look at; it is
// not compared with a stored picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/keys.h"
#include "host/host.h"
#include "platform/ps2/display.h"
#include "platform/sim/frames.h"
#include "platform/sim/gs.h"
#include "platform/sim/settings.h"
#include "render/draw.h"
#include "tests/support/display_support.h"
#include "tests/support/host_support.h"

namespace {

TEST(HostConsoleView, ConsoleShowsOverTheBackgroundOnTheSampleGame) {
  const std::string artefacts = (std::filesystem::current_path() / "artefacts").string();
  std::filesystem::create_directories(artefacts);
  std::filesystem::remove(artefacts + "/snapshot-0001.png");
  std::filesystem::remove(artefacts + "/snapshot-0001.ppm");
  Sim_SetSnapshotDirectory(artefacts);
  Sim_SetSnapshotFrames({1});

  TestHost_Init(TestHost_MakeSampleGame());
  ASSERT_EQ(host_initialized, 1);
  const int height = vid.console_height;  // no 3D view yet: the console takes the screen

  // The background alone, kept for comparison.
  Draw_ConsoleBackground(height);
  const std::vector<byte> background(vid.frame_buffer, vid.frame_buffer + height * vid.row_bytes);

  // Before sign-on a print shows itself at once: one frame, the console over the
  // whole screen.
  ASSERT_EQ(Sim_FramesShown(), 0);
  Con_PrintFormatted("The console over the sample game.\n");
  EXPECT_EQ(Sim_FramesShown(), 1);
  key_dest = key_console;
  Con_DrawScrollback(height, 1);

  // Text was drawn over the background, inside the console's rows only.
  int changed = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < vid.width; x++)
      changed += vid.frame_buffer[y * vid.row_bytes + x] !=
                 background[static_cast<std::size_t>(y * vid.row_bytes + x)];
  EXPECT_GT(changed, 0);

  VID_StorePalette(host_globals.base_palette);
  VID_PresentFrame();
  EXPECT_EQ(Sim_FramesShown(), 2);

  // The shown picture is the 8-bit frame through the game's palette.
  std::vector<std::uint32_t> shown;
  int width = 0, shown_height = 0;
  Sim_GsDisplayedImage(shown, width, shown_height);
  ASSERT_EQ(width, vid.width);
  ASSERT_GE(shown_height, height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < vid.width; x++)
      ASSERT_EQ(shown[static_cast<std::size_t>(y * width + x)],
                TestDisplay_Colour(host_globals.base_palette, vid.frame_buffer[y * vid.row_bytes + x]))
          << x << "," << y;

  EXPECT_TRUE(std::filesystem::exists(artefacts + "/snapshot-0001.png") ||
              std::filesystem::exists(artefacts + "/snapshot-0001.ppm"));

  // Shutting the display down only reports itself.
  testing::internal::CaptureStdout();
  VID_Shutdown();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "VID_Shutdown\n");
}

}  // namespace
