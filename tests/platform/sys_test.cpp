// System services: the handle table, the clock on timer 0, the I/O-processor
// reset and module loading, and the exits.
#include "platform/ps2/sys.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/calllog.h"
#include "platform/sim/fileio.h"
#include "platform/sim/iop.h"
#include "platform/sim/kernel.h"
#include "platform/sim/registers.h"
#include "platform/sim/settings.h"
#include "tests/support/fatal.h"
#include "tests/support/sim_support.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// ---------------------------------------------------------------------------
// Handle table

class SysFiles : public SimTest {
 protected:
  // Opens "mass:<name>" for reading; the handle, or -1.
  int OpenRead(const std::string& name) {
    // -2 differs from every slot and from the -1 of a failed open, so a call that leaves the
    // handle unset shows up as -2.
    int handle = -2;
    Sys_OpenForRead(("mass:" + name).c_str(), &handle);
    return handle;
  }
};

// Slots 1 to 9 are usable, so a tenth open is fatal. For the missing file the table's fullness is
// reported rather than the -1 of a failed open, which shows the slot check comes before the open.
TEST_F(SysFiles, NineOpensSucceedAndTheTenthIsFatal) {
  for (int i = 0; i < 10; i++) WriteHostFile("f" + std::to_string(i), "x");
  const std::function<void()> tenth_opens[] = {
      [] {
        int handle;
        Sys_OpenForRead("mass:f9", &handle);
      },
      [] {
        int handle;
        Sys_OpenForRead("mass:missing", &handle);
      },
      [] { Sys_OpenForWrite("mass:new"); },
  };
  for (const auto& tenth : tenth_opens) {
    // The table and the simulator's files are both cleared so that each way of opening the tenth
    // file starts from nine slots.
    Sys_ResetFileHandles();
    Sim_CloseAllFiles();
    for (int i = 0; i < 9; i++) {
      // Even i opens for writing and odd i for reading, so reads and writes share one table and
      // each takes the next slot, i + 1.
      int handle = (i % 2) ? OpenRead("f" + std::to_string(i))
                           : Sys_OpenForWrite(("mass:f" + std::to_string(i)).c_str());
      ASSERT_EQ(handle, i + 1);
    }
    EXPECT_SYS_ERROR(tenth(), "out of handles");
  }
}

// Failed opens return -1, and so does any device but "mass:". Afterwards all nine reads of the
// 5-byte file return its length, 5, and take handles 1 to 9 in turn.
TEST_F(SysFiles, FailedOpenUsesNoSlotAndGivesMinusOne) {
  WriteHostFile("data", "12345");
  int handle = 7;
  EXPECT_EQ(Sys_OpenForRead("mass:missing", &handle), -1);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(Sys_OpenForWrite("mass:no/such/folder/file"), -1);
  EXPECT_EQ(Sys_OpenForRead("cdrom0:data", &handle), -1);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(Sim_OpenFileCount(), 0);
  // All nine slots are still there.
  for (int i = 1; i <= 9; i++) {
    EXPECT_EQ(Sys_OpenForRead("mass:data", &handle), 5);
    EXPECT_EQ(handle, i);
  }
}

// When the length cannot be measured, the open returns -1 and closes its descriptor, so the next
// open is given slot 1.
TEST_F(SysFiles, OpenWhoseLengthCannotBeMeasuredGivesTheSlotBack) {
  WriteHostFile("flaky", "12345");
  Sim_FailSeeksOn("mass:flaky");
  int handle = 7;
  EXPECT_EQ(Sys_OpenForRead("mass:flaky", &handle), -1);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(Sim_OpenFileCount(), 0);  // the descriptor is closed
  Sim_FailSeeksOn(nullptr);
  EXPECT_EQ(Sys_OpenForRead("mass:flaky", &handle), 5);
  EXPECT_EQ(handle, 1);  // slot 1 was never kept
}

// Sys_AllocFileHandle only reports the lowest free slot. The slot is taken by the open that
// follows, so asking twice gives 2 both times.
TEST_F(SysFiles, LowestFreeSlotIsReused) {
  WriteHostFile("a", "a");
  ASSERT_EQ(OpenRead("a"), 1);
  ASSERT_EQ(OpenRead("a"), 2);
  ASSERT_EQ(OpenRead("a"), 3);
  Sys_CloseHandle(2);
  EXPECT_EQ(Sys_AllocFileHandle(), 2);
  EXPECT_EQ(Sys_AllocFileHandle(), 2);  // allocation alone does not take the slot
  EXPECT_EQ(Sys_OpenForWrite("mass:b"), 2);
  Sys_CloseHandle(3);
  Sys_CloseHandle(1);
  EXPECT_EQ(OpenRead("a"), 1);
  EXPECT_EQ(OpenRead("a"), 3);
  EXPECT_EQ(Sim_OpenFileCount(), 3);
}

TEST_F(SysFiles, HandlesThatHoldNoFileDoNothing) {
  WriteHostFile("a", "abc");
  ASSERT_EQ(OpenRead("a"), 1);
  char buffer[4] = {'q', 'q', 'q', 'q'};
  // -1 is what a failed open gives; 0 and 10 lie outside the usable slots; 5 is free.
  for (int handle : {-1, 0, 5, 10}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(Sys_ReadHandle(handle, buffer, 3), -1);
    EXPECT_EQ(Sys_WriteHandle(handle, "xyz", 3), -1);
    EXPECT_EQ(Sys_SeekHandle(handle, 1), -1);
    Sys_CloseHandle(handle);
  }
  EXPECT_EQ(buffer[0], 'q');
  EXPECT_EQ(Sim_OpenFileCount(), 1);  // the open file is untouched
  EXPECT_EQ(Sys_ReadHandle(1, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

// Writing "new" over the 27-byte file leaves exactly "new", so opening for writing truncates the
// file.
TEST_F(SysFiles, OpenForWriteTruncatesALongerOldFile) {
  WriteHostFile("demo", "a much longer old recording");
  int handle = Sys_OpenForWrite("mass:demo");
  ASSERT_EQ(handle, 1);
  EXPECT_EQ(Sys_WriteHandle(handle, "new", 3), 3);
  Sys_CloseHandle(handle);
  EXPECT_EQ(ReadHostFile("demo"), "new");
}

// Writing "0123456789", then "ab" at offset 2, leaves "01ab456789", a length of 10. Reading from
// offset 8 gives the last 2 bytes, and the read after that gives 0 at the end of the file.
TEST_F(SysFiles, ReadWriteAndSeekGiveTheServiceResults) {
  int out = Sys_OpenForWrite("mass:file");
  ASSERT_EQ(out, 1);
  EXPECT_EQ(Sys_WriteHandle(out, "0123456789", 10), 10);
  EXPECT_EQ(Sys_SeekHandle(out, 2), 2);
  EXPECT_EQ(Sys_WriteHandle(out, "ab", 2), 2);
  Sys_CloseHandle(out);

  int handle;
  EXPECT_EQ(Sys_OpenForRead("mass:file", &handle), 10);
  ASSERT_EQ(handle, 1);
  char buffer[16] = {};
  EXPECT_EQ(Sys_ReadHandle(handle, buffer, 4), 4);  // the length measure rewound the file
  EXPECT_EQ(std::string(buffer, 4), "01ab");
  EXPECT_EQ(Sys_SeekHandle(handle, 8), 8);
  EXPECT_EQ(Sys_ReadHandle(handle, buffer, 16), 2);
  EXPECT_EQ(Sys_ReadHandle(handle, buffer, 16), 0);
  EXPECT_LT(Sys_WriteHandle(handle, "z", 1), 0);  // read-only: the service's error
  Sys_CloseHandle(handle);
  EXPECT_EQ(Sim_OpenFileCount(), 0);
}

// Sys_GetFileStamp takes a host path and gives 1 for a file that exists and -1 for one that is
// absent. Creating the same directory a second time is accepted, and a file can then be written
// inside it.
TEST_F(SysFiles, FileStampAndDirectory) {
  WriteHostFile("here", "x");
  EXPECT_EQ(Sys_GetFileStamp(HostPath("here").c_str()), 1);
  EXPECT_EQ(Sys_GetFileStamp(HostPath("gone").c_str()), -1);
  Sys_CreateDirectory("mass:saves");
  Sys_CreateDirectory("mass:saves");  // already there: ignored
  EXPECT_GT(Sys_OpenForWrite("mass:saves/s0.sav"), 0);
  EXPECT_EQ(ReadHostFile("saves/s0.sav"), "");
}

// ---------------------------------------------------------------------------
// Clock

class SysClock : public SimTest {};

// Steps made before Sys_StartTimer raise no interrupts, so the clock stays at 0.
TEST_F(SysClock, ReadsZeroBeforeTheTimerStarts) {
  Sim_StepTimer(100);
  EXPECT_EQ(Sys_ReadClock(), 0.0f);
  EXPECT_EQ(Sim_TimerInterrupts(), 0u);
}

// Each interrupt adds one tick of 1 ms: 500 ticks read as 0.5 s and 501 as 0.501 s.
TEST_F(SysClock, ReadsHalfASecondAfter500Interrupts) {
  Sys_StartTimer();
  EXPECT_EQ(Sys_ReadClock(), 0.0f);
  Sim_StepTimer(500);
  EXPECT_EQ(Sim_TimerInterrupts(), 500u);
  EXPECT_EQ(Sys_TickCount(), 500u);
  EXPECT_EQ(Sys_ReadClock(), 0.5f);
  Sim_StepTimer(1);
  EXPECT_EQ(Sys_ReadClock(), 0.501f);
}

// The mode register is cleared first and the handler installed and enabled before compare, count
// and mode are written.
TEST_F(SysClock, TimerProgrammingWritesTheRegistersInOrder) {
  Sim_LogRegisterWrites(true);
  Sys_StartTimer();
  EXPECT_THAT(Sim_CallLog(),
              ElementsAre("write32 T0_MODE 0x0", "AddIntcHandler 9", "EnableIntc 9", "write32 T0_COMP 0x240",
                          "write32 T0_COUNT 0x0", "write32 T0_MODE 0x1c2"));
  EXPECT_TRUE(Sim_InterruptEnabled(INTC_TIMER0));
}

// One step makes the handler write 0x5c2 back, after which the mode register reads 0x1c2 and the
// count 0. Calling the handler directly returns -1 and adds a tick: 1 + 1 = 2.
TEST_F(SysClock, InterruptCountsAndClearsTheEqualFlagOnly) {
  Sys_StartTimer();
  Sim_LogRegisterWrites(true);
  Sim_ClearCallLog();
  Sim_StepTimer(1);
  // The handler saw the flag set and wrote it back to clear it.
  EXPECT_THAT(Sim_CallLog(), ElementsAre("write32 T0_MODE 0x5c2"));
  EXPECT_EQ(Hw_Read32(T0_MODE), 0x1C2u);
  EXPECT_EQ(Hw_Read32(T0_COUNT), 0u);
  EXPECT_EQ(Sys_TimerInterrupt(INTC_TIMER0), -1);
  EXPECT_EQ(Sys_TickCount(), 2u);
}

// In this mode no test step drives the timer, so the clock moves only if the handler runs by
// itself in real time.
TEST_F(SysClock, RealTimeTimerRunsTheHandlerOnItsOwn) {
  Sim_SetTimerMode(sim_timer_mode::real_time);
  Sys_StartTimer();
  // Not a measure of speed: only that real time moves the clock at all. The
  // deadline is far beyond any machine's delay.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The loop polls every millisecond until 10 ms have been counted or the 60-second deadline
  // passes.
  while (Sys_ReadClock() < 0.01f && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(Sys_ReadClock(), 0.01f);
}

// ---------------------------------------------------------------------------
// I/O-processor reset and modules

class SysModules : public SimTest {
 protected:
  // Module loading prints its failures to standard output, so the helper captures it and returns
  // that text.
  std::string Load() {
    ::testing::internal::CaptureStdout();
    Sys_LoadIOProcessorModules();
    return ::testing::internal::GetCapturedStdout();
  }
};

// The calls of one reset round, as they appear in the call log.
const char* const reset_round[] = {
    "SifIopReset rom0:UDNL rom0:EELOADCNF 0",
    "SifIopSync",
    "fioExit",
    "SifExitIopHeap",
    "SifLoadFileExit",
    "SifExitRpc",
    "SifExitCmd",
    "SifInitRpc 0",
    "FlushCache 0",
    "FlushCache 2",
};

// Expected log: one SifInitRpc, two reset rounds, then SifLoadFileInit. Refusals add extra
// SifIopReset calls and polls add extra SifIopSync calls, both only in round one. For example, (2,
// 3) gives 1 + 15 + 10 + 1 = 27 entries.
std::vector<std::string> ResetSequence(int refusals, int polls) {
  std::vector<std::string> calls = {"SifInitRpc 0"};
  for (int round = 0; round < 2; round++) {
    for (const char* call : reset_round) {
      std::string text = call;
      int repeats = 1;
      if (text.starts_with("SifIopReset") && round == 0) repeats += refusals;
      if (text == "SifIopSync" && round == 0) repeats += polls;
      for (int i = 0; i < repeats; i++) calls.push_back(text);
    }
  }
  calls.push_back("SifLoadFileInit");
  return calls;
}

TEST_F(SysModules, ResetMakesTheCallsInOrder) {
  Sys_ResetIOProcessor();
  EXPECT_THAT(Sim_CallLog(), ElementsAreArray(ResetSequence(0, 0)));
}

TEST_F(SysModules, ResetRepeatsRefusedRequestsAndPollsUntilDone) {
  Sim_SetResetRefusals(2);
  Sim_SetSyncPolls(3);
  Sys_ResetIOProcessor();
  EXPECT_THAT(Sim_CallLog(), ElementsAreArray(ResetSequence(2, 3)));
}

// After the reset the open file is gone, the mass-storage driver is unloaded, and "mass:" opens
// fail until modules are loaded again.
TEST_F(SysModules, ResetUnloadsModulesAndDropsOpenFiles) {
  WriteHostFile("a", "a");
  int handle;
  ASSERT_EQ(Sys_OpenForRead("mass:a", &handle), 1);
  Sys_ResetIOProcessor();
  EXPECT_EQ(Sim_OpenFileCount(), 0);
  EXPECT_FALSE(Sim_ModuleLoaded(sim_module::usbhdfsd));
  EXPECT_EQ(Sys_OpenForRead("mass:a", &handle), -1);  // no mass-storage driver yet
}

TEST_F(SysModules, AllModulesLoadInOrderWithImagesRoundedTo16) {
  Sys_ResetIOProcessor();
  Sim_ClearCallLog();
  EXPECT_EQ(Load(), "");
  EXPECT_THAT(Sim_CallLog(),
              ElementsAre("SifLoadModule rom0:SIO2MAN 0", "SifExecModuleBuffer iomanx 16 0",
                          "SifLoadModule rom0:PADMAN 0", "SifExecModuleBuffer usbd 16 0",
                          "SifExecModuleBuffer usbhdfsd 32 0", "SifLoadModule mass:irx/ps2kbd.irx 0",
                          "SifLoadModule mass:irx/ps2mouse.irx 0"));
  // After a clean load, every module the simulator tracks reports as loaded.
  for (int m = 0; m < static_cast<int>(sim_module::count); m++)
    EXPECT_TRUE(Sim_ModuleLoaded(static_cast<sim_module>(m)));
}

// One module fails per round. The keyboard and mouse messages end without a newline, and all seven
// load calls are still made.
TEST_F(SysModules, EachFailurePrintsItsMessageAndLoadingGoesOn) {
  struct failure_case {
    sim_module module;
    const char* output;
  };
  const failure_case cases[] = {
      {sim_module::sio2man, "Error loading rom0:XSIO2MAN\n"},
      {sim_module::iomanx, "Error loading iomanx\n"},
      {sim_module::padman, "Error loading rom0:XPADMAN\n"},
      {sim_module::usbd, "Error loading usbd\n"},
      {sim_module::keyboard, "Failed to load module: PS2KBD"},
      {sim_module::mouse, "Failed to load module: PS2MOUSE"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.output);
    Sys_ResetIOProcessor();
    // Each round sets every result back to 0, so only that round's module fails.
    for (int m = 0; m < static_cast<int>(sim_module::count); m++)
      Sim_SetModuleResult(static_cast<sim_module>(m), 0);
    Sim_SetModuleResult(c.module, -1);
    Sim_ClearCallLog();
    EXPECT_EQ(Load(), c.output);
    EXPECT_EQ(Sim_CallLog().size(), 7u);  // the rest still load
    for (int m = 0; m < static_cast<int>(sim_module::count); m++)
      EXPECT_EQ(Sim_ModuleLoaded(static_cast<sim_module>(m)), static_cast<sim_module>(m) != c.module);
  }
}

// A result of -203 also counts as a failure, and the mouse driver is still tried afterwards as the
// last call.
TEST_F(SysModules, FailedKeyboardDriverLeavesTheMouseLoaded) {
  Sys_ResetIOProcessor();
  Sim_SetModuleResult(sim_module::keyboard, -203);
  Sim_ClearCallLog();
  EXPECT_EQ(Load(), "Failed to load module: PS2KBD");
  EXPECT_EQ(Sim_CallLog().back(), "SifLoadModule mass:irx/ps2mouse.irx 0");
  EXPECT_FALSE(Sim_ModuleLoaded(sim_module::keyboard));
  EXPECT_TRUE(Sim_ModuleLoaded(sim_module::mouse));
}

// The keyboard and mouse drivers are loaded from "mass:", so both fail after the mass-storage
// driver does. Their messages run together with no newline, and neither read nor write opens reach
// the host.
TEST_F(SysModules, FailedMassStorageDriverTakesTheMassDeviceAway) {
  WriteHostFile("a", "a");
  Sys_ResetIOProcessor();
  Sim_SetModuleResult(sim_module::usbhdfsd, -1);
  EXPECT_EQ(Load(), "Error loading usbhdfsd\nFailed to load module: PS2KBDFailed to load module: PS2MOUSE");
  int handle;
  EXPECT_EQ(Sys_OpenForRead("mass:a", &handle), -1);
  EXPECT_EQ(Sys_OpenForWrite("mass:b"), -1);
  EXPECT_EQ(ReadHostFile("b"), "<missing>");
}

// ---------------------------------------------------------------------------
// Exits and printing

void PrintCallLogAtExit(int) { std::printf("%s", SimTest_CallLogText().c_str()); }

// The exit hook prints the call log in the exiting process, so the expected output is the whole
// reset sequence followed by "Exit 0".
TEST_F(SysModules, ResetAndExitResetsThenLeavesWithStatusZero) {
  std::string expected;
  for (const std::string& call : ResetSequence(0, 0)) expected += call + "\n";
  expected += "Exit 0\n";
  Sim_SetExitHook(PrintCallLogAtExit);
  EXPECT_EXIT_PRINTING(Sys_ResetAndExit(), 0, expected);
}

// Sys_Error formats its arguments as printf does, prints them after a "Sys_Error: " prefix and
// exits with status 1.
TEST(SysExits, ErrorPrintsTheMessageAndExitsWithOne) {
  EXPECT_SYS_ERROR(Sys_Error("bad value %d in %s", 3, "x"), "bad value 3 in x");
  EXPECT_EXIT_PRINTING(Sys_Error("%s", "plain"), 1, "Sys_Error: plain\n");
}

TEST(SysExits, PrintFormattedGoesToStandardOutput) {
  ::testing::internal::CaptureStdout();
  Sys_PrintFormatted("Client %s removed\n", "player");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Client player removed\n");
}

// Sys_ReadConsoleLine gives null, and the other hooks must return without effect.
TEST(SysHooks, DoNothing) {
  EXPECT_EQ(Sys_ReadConsoleLine(), nullptr);
  Sys_PumpEvents();
  Sys_SurfaceArrayPlaced();
  Sys_RenderBeginHook();
  Sys_RenderEndHook();
}

}  // namespace
