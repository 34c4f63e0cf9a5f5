// The stand-in's hardware models refuse what the console would not carry out as
// the engine means it: each fault stops the run with its "Sim:" message instead
// of being accepted or hanging the driver's wait loop. So does a run setting the
// stand-in cannot follow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ps2/display.h"
#include "platform/sim/dma.h"
#include "platform/sim/frames.h"
#include "platform/sim/gif.h"
#include "platform/sim/gs.h"
#include "platform/sim/kernel.h"
#include "platform/sim/registers.h"
#include "platform/sim/settings.h"
#include "tests/support/display_support.h"
#include "tests/support/fatal.h"

namespace {

alignas(16) std::uint64_t packet[16];

// Starts a transfer of `qwords` quadwords from `data` on the GIF channel, with
// the data cache written back first unless told otherwise.
void Start(int qwords, bool flush = true, const void* data = packet) {
  if (flush) FlushCache(FLUSH_DATA_CACHE);
  Hw_Write32(D2_QWC, static_cast<std::uint32_t>(qwords));
  Hw_Write32(D2_MADR, DMA_BusAddress(data));
  Hw_Write32(D2_CHCR, 0x101);
}

// The same, waiting for the end as the driver does.
void Send(int qwords, bool flush = true) {
  Start(qwords, flush);
  TestDisplay_WaitForGif();
}

// A PACKED tag with one A+D descriptor, then the register writes.
int PackAd(std::initializer_list<std::pair<int, std::uint64_t>> writes, int eop = 1) {
  packet[0] = GIF_TagLow(writes.size(), static_cast<std::uint64_t>(eop), 0, 0, GIF_FLG_PACKED, 1);
  packet[1] = GIF_REG_AD;
  int n = 1;
  for (const auto& [reg, value] : writes) {
    packet[2 * n] = value;
    packet[2 * n + 1] = static_cast<std::uint64_t>(reg);
    n++;
  }
  return n;
}

#define EXPECT_SIM_FAULT(statement, message) \
  EXPECT_EXIT_PRINTING(statement, 3, std::string("Sim: ") + (message) + "\n")

}  // namespace

TEST(HardwareModel, AWholePacketAfterAFlushIsCarriedOut) {
  TestDisplay_Start(vid_build_ntsc);
  int before = Sim_DmaTransferCount();
  Send(PackAd({{GS_PRIM, 0x86}, {GS_RGBAQ, 0x01020304}, {GS_XYZ2, 0}, {GS_XYZ2, 16 | 16 << 16}}));
  EXPECT_EQ(Sim_DmaTransferCount(), before + 1);
  EXPECT_EQ(Hw_Read32(D2_CHCR) & CHCR_STR, 0u);
  EXPECT_EQ(Hw_Read32(D_STAT) & D_STAT_CIS2, D_STAT_CIS2);
  EXPECT_EQ(TestDisplay_GsPixel(0, 0), 0x01020304u);
  EXPECT_EQ(TestDisplay_GsPixel(1, 0), 0x64646464u);
}

// A transfer takes one poll of D2_CHCR or D_STAT per 1024 quadwords, at least
// one: until then STR stays set and nothing reaches the GS; D_STAT's flags may
// be cleared meanwhile.
TEST(HardwareModel, ATransferTakesPollsInProportionToItsSize) {
  struct size_case {
    int lines;  // of an 8-pixel-wide image: two quadwords a line, after the tag
    int busy_polls;
  };
  const size_case cases[] = {{1, 1}, {511, 1}, {512, 2}, {1023, 2}, {1024, 3}};
  alignas(16) static std::uint64_t image[2 * (1 + 2 * 1024)];
  for (const size_case& c : cases) {
    SCOPED_TRACE(c.lines);
    TestDisplay_Start(vid_build_vga);
    Send(PackAd({{GS_BITBLTBUF, std::uint64_t{10} << 48},
                 {GS_TRXPOS, 0},
                 {GS_TRXREG, 8 | static_cast<std::uint64_t>(c.lines) << 32},
                 {GS_TRXDIR, 0}}));
    const int qwords = 1 + 2 * c.lines;
    image[0] = GIF_TagLow(static_cast<std::uint64_t>(2 * c.lines), 1, 0, 0, GIF_FLG_IMAGE, 0);
    image[1] = 0;
    for (int i = 2; i < 2 * qwords; i++) image[i] = 0x0102030401020304u + static_cast<std::uint64_t>(i);
    const int before = Sim_DmaTransferCount();
    const std::uint32_t corner = TestDisplay_GsPixel(7, c.lines - 1);
    Hw_Write32(D_STAT, D_STAT_CIS2);  // the set-up's flag cleared
    Start(qwords, true, image);
    Hw_Write32(D_STAT, 0);                           // allowed while the channel runs
    EXPECT_EQ(Hw_Read32(D_STAT) & D_STAT_CIS2, 0u);  // the first poll sees the channel running
    for (int poll = 2; poll <= c.busy_polls; poll++) {
      EXPECT_TRUE(Sim_DmaBusy());
      EXPECT_EQ(Hw_Read32(D2_CHCR) & CHCR_STR, CHCR_STR) << "poll " << poll;
    }
    EXPECT_FALSE(Sim_DmaBusy());
    EXPECT_EQ(Hw_Read32(D2_CHCR) & CHCR_STR, 0u);
    EXPECT_EQ(Hw_Read32(D_STAT) & D_STAT_CIS2, D_STAT_CIS2);
    EXPECT_EQ(Sim_DmaTransferCount(), before + 1);
    EXPECT_NE(TestDisplay_GsPixel(7, c.lines - 1), corner);
    EXPECT_EQ(TestDisplay_GsPixel(7, c.lines - 1), static_cast<std::uint32_t>(image[2 * qwords - 1] >> 32));
  }
}

// A driver that does not wait for its transfer: it starts the next one, sets up
// the channel or controller anew, or changes the memory being read.
TEST(HardwareModelDeathTest, ADriverThatDoesNotWaitStopsTheRun) {
  struct early_case {
    const char* what;
    void (*act)();
    const char* fault;  // "@": the transfer's bus address
  };
  const early_case cases[] = {
      {"another start", [] { Hw_Write32(D2_CHCR, 0x101); },
       "DMA: a transfer was started on the GIF channel while the last one is still running"},
      {"a new count", [] { Hw_Write32(D2_QWC, 1); },
       "DMA: D2_QWC was written while a GIF transfer is still running"},
      {"a new address", [] { Hw_Write32(D2_MADR, 0); },
       "DMA: D2_MADR was written while a GIF transfer is still running"},
      {"the controller", [] { Hw_Write32(D_CTRL, 0); },
       "DMA: D_CTRL was written while a GIF transfer is still running"},
      {"the packet rewritten, then a flush",
       [] {
         PackAd({{GS_RGBAQ, 1}, {GS_RGBAQ, 2}});
         FlushCache(FLUSH_DATA_CACHE);
       },
       "DMA: the memory of the GIF transfer still running (3 quadwords at @) was changed"},
      {"the packet rewritten, then the wait",
       [] {
         packet[4] = 7;
         TestDisplay_WaitForGif();
       },
       "DMA: the memory of the GIF transfer still running (3 quadwords at @) was changed"},
  };
  for (const early_case& c : cases) {
    SCOPED_TRACE(c.what);
    char address[16];
    std::snprintf(address, sizeof address, "0x%08x", DMA_BusAddress(packet));
    std::string fault = c.fault;
    if (fault.find('@') != std::string::npos) fault.replace(fault.find('@'), 1, address);
    EXPECT_SIM_FAULT(
        {
          TestDisplay_Start(vid_build_pal);
          Start(PackAd({{GS_RGBAQ, 1}, {GS_RGBAQ, 1}}));
          c.act();
        },
        fault);
  }
}

TEST(HardwareModelDeathTest, DmaFaultsStopTheRun) {
  // DMA disabled: the console would leave the transfer pending and the driver's
  // wait would never end.
  EXPECT_SIM_FAULT(
      {
        TestDisplay_Start(vid_build_pal);
        Hw_Write32(D_CTRL, 0);
        Send(PackAd({{GS_RGBAQ, 0}}));
      },
      "DMA: a transfer was started on the GIF channel while DMA is disabled (D_CTRL 0x0)");
  // The data cache not written back: the DMA would read stale memory.
  EXPECT_SIM_FAULT(
      {
        TestDisplay_Start(vid_build_pal);
        Send(PackAd({{GS_RGBAQ, 0}}), false);
      },
      "DMA: a transfer was started with no data-cache flush since the last one");
  // One flush covers one transfer.
  EXPECT_SIM_FAULT(
      {
        TestDisplay_Start(vid_build_pal);
        Send(PackAd({{GS_RGBAQ, 0}}));
        Hw_Write32(D2_QWC, 2);
        Hw_Write32(D2_CHCR, 0x101);
      },
      "DMA: a transfer was started with no data-cache flush since the last one");
}

TEST(HardwareModelDeathTest, AControllerLeftAsFoundStopsTheFirstTransfer) {
  // Only DMAE set on what an earlier program left: the ring buffer stays on.
  EXPECT_SIM_FAULT(
      {
        Hw_Write32(D_CTRL, Hw_Read32(D_CTRL) | D_CTRL_DMAE);
        Send(PackAd({{GS_RGBAQ, 0}}));
      },
      "DMA: D_CTRL 0x3 turns on the ring buffer, memory FIFO or stall control, which are not modelled");
  // D_CTRL cleared but priority control left on without the GIF channel.
  EXPECT_SIM_FAULT(
      {
        Hw_Write32(D_CTRL, D_CTRL_DMAE);
        Send(PackAd({{GS_RGBAQ, 0}}));
      },
      "DMA: D_PCR 0x80010000 holds the GIF channel back");
}

TEST(HardwareModelDeathTest, PacketsMustEnd) {
  // A PACKED tag without end-of-packet.
  EXPECT_SIM_FAULT(
      {
        TestDisplay_Start(vid_build_pal);
        Send(PackAd({{GS_RGBAQ, 0}}, 0));
      },
      "GIF: the transfer ended after a tag without end-of-packet");
  // An IMAGE tag without it: the tag alone is fine, the packet is open once its
  // data has come.
  EXPECT_EXIT_PRINTING(
      {
        TestDisplay_Start(vid_build_pal);
        Send(PackAd({{GS_BITBLTBUF, std::uint64_t{10} << 48},
                     {GS_TRXPOS, 0},
                     {GS_TRXREG, 4 | std::uint64_t{1} << 32},
                     {GS_TRXDIR, 0}}));
        packet[0] = GIF_TagLow(1, 0, 0, 0, GIF_FLG_IMAGE, 0);
        packet[1] = 0;
        Send(1);
        std::printf("tag taken\n");
        Send(1);
      },
      3, "tag taken\nSim: GIF: the transfer ended after a tag without end-of-packet\n");
}

TEST(HardwareModelDeathTest, OnlyTheEnginesPrimitiveIsDrawn) {
  struct prim_case {
    std::uint64_t prim;
    bool through_tag;  // PRIM given by the tag's PRE and PRIM fields instead of A+D
    const char* shown;
  };
  const prim_case cases[] = {
      {0x06, false, "0x6"},     // AA1 missing
      {0x96, false, "0x96"},    // textured
      {0x286, false, "0x286"},  // second context
      {0x886, false, "0x886"},  // a bit past the fields
      {0x87, false, "0x87"},    // not a sprite
      {0x46, true, "0x46"},     // blended, through the tag
  };
  for (const prim_case& c : cases) {
    EXPECT_SIM_FAULT(
        {
          TestDisplay_Start(vid_build_pal);
          if (c.through_tag) {
            PackAd({{GS_RGBAQ, 0}});
            packet[0] = GIF_TagLow(1, 1, 1, c.prim, GIF_FLG_PACKED, 1);
            Send(2);
          } else {
            Send(PackAd({{GS_PRIM, c.prim}}));
          }
        },
        std::string("GS: PRIM ") + c.shown + " is not a value the engine may use (a sprite with AA1)");
  }
}

TEST(HardwareModelDeathTest, UnknownRegistersStopTheRun) {
  EXPECT_SIM_FAULT(Hw_Write32(0x1000A060, 0), "write to unknown register address 0x1000a060");
  EXPECT_SIM_FAULT(Hw_Write64(GS_CSR + 0x10, 0), "write to unknown register address 0x12001010");
  EXPECT_SIM_FAULT(Hw_Read32(0x10003000), "read of unknown register address 0x10003000");
  // A GS general register the model does not know (XYZF2), through A+D.
  EXPECT_SIM_FAULT(
      {
        TestDisplay_Start(vid_build_pal);
        Send(PackAd({{0x04, 0}}));
      },
      "GS: register 0x4 is not modelled");
}

TEST(HardwareModelDeathTest, UnmodelledModesStopTheRun) {
  EXPECT_SIM_FAULT(FlushCache(1), "FlushCache: operation 1 is not modelled");
  EXPECT_SIM_FAULT(Hw_Write32(T0_MODE, 0x84),
                   "timer 0: T_MODE 0x84 asks for gated counting, which is not modelled");
  EXPECT_SIM_FAULT(
      {
        TestDisplay_Start(vid_build_pal);
        Send(PackAd({{GS_BITBLTBUF, std::uint64_t{10} << 48},
                     {GS_TRXPOS, std::uint64_t{600} << 32},
                     {GS_TRXREG, 64 | std::uint64_t{1} << 32},
                     {GS_TRXDIR, 0}}));
      },
      "GS: a transfer of 64 pixels at x 600 runs past the buffer's width of 640");
}

TEST(RunSettingsDeathTest, AFrameLimitIsAPositiveWholeNumber) {
  EXPECT_EQ(Sim_ParseFrameLimit(nullptr), 0);  // not set: no limit
  EXPECT_EQ(Sim_ParseFrameLimit("1"), 1);
  EXPECT_EQ(Sim_ParseFrameLimit("300"), 300);
  EXPECT_EQ(Sim_ParseFrameLimit("2147483647"), 2147483647);
  for (const char* bad :
       {"", "abc", "0", "-5", "+5", " 5", "5 ", "3.5", "2147483648", "99999999999999999999"}) {
    EXPECT_SIM_FAULT(Sim_ParseFrameLimit(bad),
                     std::string("KELVO_FRAMES must be a whole number of frames from 1 to "
                                 "2147483647, not \"") +
                         bad + "\"");
  }
}

TEST(RunSettingsDeathTest, SnapshotFramesAreAListOfPositiveWholeNumbers) {
  EXPECT_EQ(Sim_ParseSnapshotFrames(nullptr), std::vector<int>{});  // not set: none
  EXPECT_EQ(Sim_ParseSnapshotFrames("7"), std::vector<int>{7});
  EXPECT_EQ(Sim_ParseSnapshotFrames("1,150,300"), (std::vector<int>{1, 150, 300}));
  EXPECT_EQ(Sim_ParseSnapshotFrames("2147483647,1"), (std::vector<int>{2147483647, 1}));
  for (const char* bad : {"", "abc", "0", "-1", "1.5", "7-9", "1,,2", "1,", ",1", "1, 2", " 1", "1,0",
                          "2147483648", "99999999999999999999", "3x"}) {
    EXPECT_SIM_FAULT(Sim_ParseSnapshotFrames(bad),
                     std::string("KELVO_SNAPSHOT_FRAMES must be frame numbers from 1 to 2147483647 "
                                 "separated by commas, not \"") +
                         bad + "\"");
  }
}

// The run stops once as many frames as the limit have been counted; no limit, never.
TEST(RunFrames, TheLimitIsReachedAtItsFrame) {
  Sim_SetFrameLimit(0);
  for (int i = 0; i < 5; i++) Sim_CountFrame();
  EXPECT_FALSE(Sim_ShouldStop());
  Sim_SetFrameLimit(Sim_FramesShown() + 2);
  Sim_CountFrame();
  EXPECT_FALSE(Sim_ShouldStop());
  Sim_CountFrame();
  EXPECT_TRUE(Sim_ShouldStop());
  Sim_CountFrame();
  EXPECT_TRUE(Sim_ShouldStop());
}

namespace {

int limit_actions;

// An action that waits on input reaches the limit again from inside itself.
void ReachTheLimitAgain() {
  limit_actions++;
  Sim_ReachFrameLimit();
}

void ReportLimitActions(int status) {
  std::fprintf(stderr, "exit %d, action run %d\n", status, limit_actions);
}

}  // namespace

TEST(RunFramesDeathTest, TheLimitsActionRunsOnceThoughItReachesTheLimitAgain) {
  EXPECT_EXIT(
      {
        limit_actions = 0;
        Sim_SetExitHook(ReportLimitActions);
        Sim_SetFrameLimitAction(ReachTheLimitAgain);
        Sim_ReachFrameLimit();
      },
      ::testing::ExitedWithCode(0), ::testing::HasSubstr("exit 0, action run 1\n"));
}
