// Host start-up: the client limit, the memory minimum, the palette and colour map,
// and the whole engine started on the sample game and run for some frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/hunk.h"
#include "core/memory.h"
#include "host/host.h"
#include "server/server.h"
#include "tests/support/commands_support.h"
#include "tests/support/fatal.h"
#include "tests/support/files_support.h"
#include "tests/support/host_support.h"
#include "tests/support/reset_support.h"

namespace {

// Each case sets the arguments, then calls Host_SetClientLimit. No switch gives one client, a
// limit of 4 and no deathmatch. A bare "-dedicated" or "-listen" gives 8. "-listen 20" is held at
// 16. A count of 0 or -5 falls back to 8. A count below 4 still leaves a limit of 4, and "-listen
// 1" leaves deathmatch at 0.
TEST(HostStartup, ClientLimitFollowsTheSwitches) {
  struct Case {
    std::vector<std::string> arguments;
    int max_clients;
    int client_limit;
    float deathmatch;
  };
  const Case cases[] = {
      {{}, 1, 4, 0},
      {{"-dedicated"}, 8, 8, 1},
      {{"-dedicated", "3"}, 3, 4, 1},
      {{"-listen"}, 8, 8, 1},
      {{"-listen", "20"}, 16, 16, 1},
      {{"-listen", "0"}, 8, 8, 1},
      {{"-listen", "-5"}, 8, 8, 1},
      {{"-listen", "2"}, 2, 4, 1},
      {{"-listen", "1"}, 1, 4, 0},
  };
  TestHost_StartVariables();
  // The host clock starts at 1 s, so frame times in other tests add to 1.0.
  EXPECT_EQ(host_globals.host_time, 1.0);
  for (const Case& c : cases) {
    TestCommands_SetArguments(c.arguments);
    // All cases share one start-up, so each result must come from the current arguments alone and
    // not from the case before.
    Host_SetClientLimit();
    SCOPED_TRACE(c.arguments.empty() ? std::string("(none)")
                                     : c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : ""));
    EXPECT_EQ(svs.max_clients, c.max_clients);
    EXPECT_EQ(svs.client_limit, c.client_limit);
    EXPECT_EQ(Cvar_GetValue("deathmatch"), c.deathmatch);
  }
}

// The conflict is found whichever switch comes first, even when "-listen" has a count.
TEST(HostStartupDeathTest, DedicatedWithListenIsFatal) {
  EXPECT_SYS_ERROR(TestHost_StartVariables({"-dedicated", "-listen"}),
                   "Only one of -dedicated or -listen can be specified");
  EXPECT_SYS_ERROR(TestHost_StartVariables({"-listen", "4", "-dedicated"}),
                   "Only one of -dedicated or -listen can be specified");
}

// Memory is handed over one byte short of each minimum, and start-up must stop with the size
// printed in megabytes.
TEST(HostStartupDeathTest, TooLittleMemoryIsFatal) {
  const std::string mass = TestHost_MakeSampleGame();
  EXPECT_SYS_ERROR(TestHost_Init(mass, {}, HOST_MINIMUM_MEMORY - 1),
                   "Only  5.3 megs of memory available, can't execute game");
  // An expansion needs more.
  EXPECT_SYS_ERROR(TestHost_Init(mass, {"-vandu"}, HOST_MINIMUM_MEMORY_EXPANSION - 1),
                   "Only  6.3 megs of memory available, can't execute game");
  // Exactly the base minimum is refused with "-sorbelin", so that switch asks for more than the
  // base as well.
  EXPECT_SYS_ERROR(TestHost_Init(mass, {"-sorbelin"}, HOST_MINIMUM_MEMORY),
                   "Only  5.3 megs of memory available, can't execute game");
}

// Each sample game lacks one member, and start-up stops naming it.
TEST(HostStartupDeathTest, MissingPaletteOrColourMapIsFatal) {
  const std::string no_palette = TestHost_MakeSampleGame(
      [](kit_member_list& members) { ASSERT_TRUE(TestHost_RemoveMember(members, "gfx/palette.lmp")); });
  EXPECT_SYS_ERROR(TestHost_Init(no_palette), "Couldn't load gfx/palette.lmp");
  const std::string no_colour_map = TestHost_MakeSampleGame(
      [](kit_member_list& members) { ASSERT_TRUE(TestHost_RemoveMember(members, "gfx/colormap.lmp")); });
  EXPECT_SYS_ERROR(TestHost_Init(no_colour_map), "Couldn't load gfx/colormap.lmp");
}

// The drawing code reads a whole palette and a whole colour map: shorter files
// would be read past their end.
TEST(HostStartupDeathTest, ShortPaletteOrColourMapIsFatal) {
  // Builds a kit editor that drops the last byte of the named member, so the file is one byte
  // shorter than a whole table.
  const auto shorten = [](const char* name) {
    return [name](kit_member_list& members) {
      for (kit_member& member : members)
        if (member.name == name) member.data.pop_back();
    };
  };
  EXPECT_SYS_ERROR(TestHost_Init(TestHost_MakeSampleGame(shorten("gfx/palette.lmp"))),
                   "Host_Init: gfx/palette.lmp is too short");
  EXPECT_SYS_ERROR(TestHost_Init(TestHost_MakeSampleGame(shorten("gfx/colormap.lmp"))),
                   "Host_Init: gfx/colormap.lmp is too short");
}

// A dedicated start-up loads neither file, so it succeeds without them and leaves base_palette
// null.
TEST(HostStartup, DedicatedServerNeedsNoPalette) {
  const std::string mass = TestHost_MakeSampleGame([](kit_member_list& members) {
    TestHost_RemoveMember(members, "gfx/palette.lmp");
    TestHost_RemoveMember(members, "gfx/colormap.lmp");
  });
  testing::internal::CaptureStdout();
  TestHost_Init(mass, {"-dedicated"});
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(host_globals.initialized, 1);
  EXPECT_EQ(host_globals.base_palette, nullptr);
}

// Positions of each text in the output, in the order given; -1 when missing.
std::vector<long> Positions(const std::string& output, const std::vector<std::string>& texts) {
  std::vector<long> at;
  for (const std::string& text : texts) {
    const std::size_t found = output.find(text);
    at.push_back(found == std::string::npos ? -1 : static_cast<long>(found));
  }
  return at;
}

// The "+echo" argument must run as a command after the configuration files run.
TEST(HostStartup, EngineStartsOnTheSampleGameAndRunsFrames) {
  const std::string mass = TestHost_MakeSampleGame();
  testing::internal::CaptureStdout();
  TestHost_Init(mass, {"+echo", "from the command line"});
  EXPECT_EQ(host_initialized, 1) << "the flag its users know follows the record";
  EXPECT_NE(host_globals.base_palette, nullptr);
  EXPECT_NE(host_globals.colour_map, nullptr);
  EXPECT_EQ(host_globals.hunk_level, Hunk_GetLowMark());
  // The hunk level sits just above the host's 16-byte marker block.
  const byte* marker = memory_state.base + host_globals.hunk_level - static_cast<int>(sizeof(hunk_header));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(marker) + 8, HUNK_NAME_LENGTH), "-HOST_HU");

  // Each 0.1 s call gathers enough time to run a frame, so six calls count six frames.
  for (int i = 0; i < 5; i++) Host_ProfiledFrame(0.1f);
  Cbuf_AddText("echo typed\n");
  Host_ProfiledFrame(0.1f);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(host_globals.frame_count, 6);

  // Start-up prints the console and heap lines, then runs kelvo.rc and default.cfg. Only then do
  // command-line commands run, and text typed after start-up runs after them.
  const std::vector<std::string> order = {
      "Console initialized.\n", "Exe: ",
      " megabyte heap\n",       "========Kelvo Initialized=========\n",
      "execing kelvo.rc\n",     "execing default.cfg\n",
      "from the command line",  "typed",
  };
  const std::vector<long> at = Positions(output, order);
  // Each text must be present and must come after the one listed before it.
  for (std::size_t i = 0; i < order.size(); i++) {
    EXPECT_NE(at[i], -1) << "missing: " << order[i] << "\n" << output;
    if (i > 0) {
      EXPECT_LT(at[i - 1], at[i]) << order[i - 1] << " before " << order[i] << "\n" << output;
    }
  }
  // Without "-minmemory" the whole 24 MiB given to the host is used as heap.
  EXPECT_NE(output.find("24.0 megabyte heap\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("Host_Error"), std::string::npos) << output;
}

TEST(HostStartup, MinimumMemorySwitchAndTheCommonServicesRegistrations) {
  const std::string mass = TestHost_MakeSampleGame();
  testing::internal::CaptureStdout();
  // The heap shrinks to HOST_MINIMUM_MEMORY, the same 5.3 megs printed by the refusals above.
  TestHost_Init(mass, {"-minmemory"});
  const std::string output = testing::internal::GetCapturedStdout();
  // "-minmemory" replaces the 24 MiB handed over by the minimum.
  EXPECT_EQ(memory_state.size, HOST_MINIMUM_MEMORY);
  EXPECT_NE(output.find(" 5.3 megabyte heap\n"), std::string::npos) << output;

  // Start-up also registers the "path" command and a "cmdline" variable. That variable holds "0",
  // has its server flag set and is not archived.
  EXPECT_EQ(Cmd_IsCommand("path"), 1);
  const console_variable* cmdline = Cvar_Find("cmdline");
  ASSERT_NE(cmdline, nullptr);
  EXPECT_STREQ(cmdline->text, "0");
  EXPECT_EQ(cmdline->server, 1);
  EXPECT_EQ(cmdline->archive, 0);
}

// The 4096-byte allocation raises the low mark above the host level; the reset must bring it back
// down and end the server.
TEST(HostStartup, LevelResetFreesTheHunkBackToTheHostLevel) {
  const std::string mass = TestHost_MakeSampleGame();
  testing::internal::CaptureStdout();
  TestHost_Init(mass);
  Hunk_Alloc(4096, "level");
  sv.active = 1;
  // With developer set, the reset prints "Clearing memory".
  Cvar_Set("developer", "1");
  Host_ResetLevelMemory();
  EXPECT_EQ(Hunk_GetLowMark(), host_globals.hunk_level);
  EXPECT_EQ(sv.active, 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Clearing memory\n"), std::string::npos);
}

TEST(HostStartup, ConfigurationWriterAndShutdown) {
  const std::string mass = TestHost_MakeSampleGame();
  testing::internal::CaptureStdout();
  // After the reset the engine counts as never started, so writing the configuration creates no
  // file.
  TestEngine_Reset();  // not started yet, as in a fresh process
  Host_WriteConfig();  // before start-up: nothing
  EXPECT_FALSE(std::filesystem::exists(mass + "/ov1/config.cfg"));
  TestHost_Init(mass);

  // Registered with its third field set, the variable must be written into config.cfg after the
  // key bindings.
  static console_variable archived{"test_archived", "7", 1};
  Cvar_RegisterVariable(&archived);
  Host_ProfiledFrame(0.1f);  // runs kelvo.rc, which binds the keys
  Host_WriteConfig();
  // The bindings, then the archived variables.
  const std::string config = TestFiles_ReadBytes(mass + "/ov1/config.cfg");
  const std::size_t binding = config.find("bind \"MOUSE1\" \"+attack\"\n");
  const std::size_t variable = config.find("test_archived \"7\"\n");
  EXPECT_NE(binding, std::string::npos) << config;
  EXPECT_NE(variable, std::string::npos) << config;
  EXPECT_LT(binding, variable) << config;

  // A game directory that cannot take the file.
  std::filesystem::remove_all(mass + "/ov1");
  // Shutdown tries to write config.cfg and reports the failure now that ov1 is gone. The second
  // call must report a recursive shutdown rather than fail.
  Host_Shutdown();
  Host_Shutdown();
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("Couldn't write config.cfg.\n"), std::string::npos) << output;
  EXPECT_NE(output.find("recursive shutdown\n"), std::string::npos) << output;
}

}  // namespace
