// The tests' engine reset: it closes the files the engine held (a demo played or
// recorded, a saved game being loaded), so that a run of many cases or fuzz
// inputs that end in fatal errors does not run out of descriptors; it puts every
// console variable back to the text it was first registered with, and refuses one
// registered past its record; records that outlive a start go back to their first
// values.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "client/client.h"
#include "client/client_parse.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "host/host.h"
#include "host/saved_games.h"
#include "platform/ps2/sys.h"
#include "render/particles.h"
#include "render/renderer.h"
#include "server/server.h"
#include "tests/support/fatal.h"
#include "tests/support/game_support.h"
#include "tests/support/memory_support.h"
#include "tests/support/reset_support.h"
#include "tools/kit/demo_writer.h"

namespace {

bool DescriptorOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

// The engine on the sample game with an empty demo in its game directory.
void StartWithDemo() {
  TestGame_Init();
  ASSERT_TRUE(Kit_WriteFile(TestGame_File("held.dem"), Kit_DemoHeader(-1)));
}

TEST(EngineReset, ClosesTheFilesTheEngineHeld) {
  struct Case {
    const char* what;
    void (*open)();
    std::FILE** file;
  };
  const Case cases[] = {
      {"a demo being played", [] { Cmd_ExecuteLine("playdemo held", COMMAND_FROM_LOCAL); },
       &cl_session.demo_file},
      {"a demo being recorded", [] { Cmd_ExecuteLine("record rec", COMMAND_FROM_LOCAL); },
       &cl_session.demo_file},
      // A load cut short by a fatal error leaves its file open.
      {"a saved game being loaded",
       [] { load_file = Sys_OpenStream(TestGame_File("held.dem").c_str(), "r"); }, &load_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartWithDemo();
    testing::internal::CaptureStdout();
    c.open();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(*c.file, nullptr);
    const int descriptor = fileno(*c.file);
    ASSERT_TRUE(DescriptorOpen(descriptor));
    TestEngine_Reset();
    EXPECT_FALSE(DescriptorOpen(descriptor));
    EXPECT_EQ(*c.file, nullptr);
  }
}

TEST(EngineReset, PutsEveryVariableBackToItsFirstText) {
  // One of the engine's variables and one of the test's own, both changed.
  static console_variable probe{"reset_probe", "first"};
  TestGame_Init();
  const std::string gravity = Cvar_GetString("sv_gravity");
  Cvar_RegisterVariable(&probe);
  Cvar_Set("reset_probe", "second");
  Cvar_Set("sv_gravity", "5");

  TestEngine_Reset();
  EXPECT_EQ(cvar_list, nullptr);
  EXPECT_STREQ(probe.text, "first");
  EXPECT_EQ(probe.value, 0);
  EXPECT_EQ(probe.next, nullptr);

  TestGame_Init();
  Cvar_RegisterVariable(&probe);
  EXPECT_STREQ(Cvar_GetString("reset_probe"), "first");
  EXPECT_EQ(Cvar_GetString("sv_gravity"), gravity);
}

TEST(EngineReset, PutsBackRecordsThatOutliveAStart) {
  TestMemory_Start(1 << 20);
  const std::minstd_rand fresh_random;
  sv_random.discard(3);
  last_keepalive = 5;
  host_profile = {1.5, 3, 2.5};
  halo_velocities[0][0] = 1;
  tracer_count = 7;
  fullbright_seen = 1;
  com_standard_game = 0;
  com_vandu = 1;

  TestEngine_Reset();
  EXPECT_TRUE(sv_random == fresh_random) << "the server's random numbers start over";
  EXPECT_EQ(last_keepalive, 0);
  EXPECT_EQ(host_profile.total, 0);
  EXPECT_EQ(host_profile.count, 0);
  EXPECT_EQ(host_profile.sound_end, 0);
  EXPECT_EQ(halo_velocities[0][0], 0) << "drawn again on first use";
  EXPECT_EQ(tracer_count, 0);
  EXPECT_EQ(fullbright_seen, 0);
  EXPECT_EQ(com_standard_game, 1);
  EXPECT_EQ(com_vandu, 0);
  EXPECT_EQ(memory_state.base, nullptr) << "no memory manager until a case starts one";
}

}  // namespace

// Registration itself, past the tests' wrapper.
extern "C" void __real__Z21Cvar_RegisterVariableP16console_variable(console_variable* variable);

namespace {

TEST(EngineResetDeathTest, RefusesAVariableRegisteredPastItsRecord) {
  static console_variable unrecorded{"reset_unrecorded", "1"};
  TestGame_Init();
  __real__Z21Cvar_RegisterVariableP16console_variable(&unrecorded);
  // Not anchored at the end: under an emulator the abort adds a line of its own.
  EXPECT_DEATH(TestEngine_Reset(),
               "^TestEngine_Reset: variable reset_unrecorded was registered without the tests' record\n");
  // The process goes on with the variable unlinked, as a reset would leave it.
  cvar_list = nullptr;
  unrecorded.next = nullptr;
  unrecorded.text = "1";
}

}  // namespace
