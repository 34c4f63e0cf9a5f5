// The display driver through the stand-in's DMA controller, GIF and GS: each
// build's GS set-up by value, the fill rectangle and the scissor, the palette
// conversion, the upload's chunks, every operation waiting for its transfers, and
// a whole frame through to the snapshot file, or to the fault when it cannot be written.
#include "platform/ps2/display.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/hunk.h"
#include "platform/sim/calllog.h"
#include "platform/sim/dma.h"
#include "platform/sim/frames.h"
#include "platform/sim/gif.h"
#include "platform/sim/gs.h"
#include "platform/sim/kernel.h"
#include "platform/sim/registers.h"
#include "platform/sim/settings.h"
#include "platform/sim/snapshot.h"
#include "tests/support/display_support.h"
#include "tests/support/fatal.h"
#include "tests/support/files_support.h"
#include "tests/support/memory_support.h"

#if KELVO_HAVE_PNG
#include "platform/sim/gs_png.h"
#endif

namespace {

struct build_case {
  const char* name;
  const display_build* build;
  int height;  // engine frame
  int crt_mode;
  std::uint64_t display2;
  std::uint64_t scissor;
  float aspect;
  std::vector<int> chunks;  // quadwords of the upload's IMAGE chunks, in order
};

const std::vector<build_case>& Builds() {
  // clang-format off
  static const std::vector<build_case> builds = {
      {"PAL", &vid_build_pal, 265, 3, 0x001DF9FF01823290, 0x01DF0000027F0000, 0.5520833f, {9632, 16384, 16384}},
      {"VGA", &vid_build_vga, 480, 0x1C, 0x001DF4FF00812164, 0x01DF0000027F0000, 1.0f,
       {11264, 16384, 16384, 16384, 16384}},
      {"NTSC", &vid_build_ntsc, 224, 2, 0x000DF9FF01824290, 0x00DF0000027F0000, 0.4666667f, {3072, 16384, 16384}},
  };
  // clang-format on
  return builds;
}

// The quadword counts of the GIF transfers logged since the log was cleared.
std::vector<int> TransferSizes() {
  std::vector<int> sizes;
  for (const std::string& line : Sim_CallLog()) {
    unsigned qwc;
    if (std::sscanf(line.c_str(), "write32 D2_QWC 0x%x", &qwc) == 1) sizes.push_back(static_cast<int>(qwc));
  }
  return sizes;
}

// A palette whose entries all differ: entry i is (i, 255 - i, i ^ 0x5A).
std::vector<unsigned char> TestPalette() {
  std::vector<unsigned char> palette(VID_PALETTE_SIZE);
  for (int i = 0; i < 256; i++) {
    palette[3 * i] = static_cast<unsigned char>(i);
    palette[3 * i + 1] = static_cast<unsigned char>(255 - i);
    palette[3 * i + 2] = static_cast<unsigned char>(i ^ 0x5A);
  }
  return palette;
}

// An 8-bit picture in which neighbouring pixels and rows differ.
void DrawPattern(int seed) {
  for (int y = 0; y < vid.height; y++)
    for (int x = 0; x < vid.width; x++)
      vid.frame_buffer[y * vid.row_bytes + x] = static_cast<byte>(x + 3 * y + seed);
}

}  // namespace

class DisplayBuild : public ::testing::TestWithParam<int> {
 protected:
  const build_case& Case() const { return Builds()[static_cast<std::size_t>(GetParam())]; }
};

INSTANTIATE_TEST_SUITE_P(Builds, DisplayBuild, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(Builds()[static_cast<std::size_t>(info.param)].name);
                         });

TEST_P(DisplayBuild, SetsTheGsUpByValue) {
  {
    const build_case& c = Case();
    TestDisplay_Start(*c.build);
    EXPECT_EQ(Hw_Read64(GS_DISPLAY2), c.display2);
    EXPECT_EQ(Hw_Read64(GS_DISPFB2), 0x1400u);  // 640 / 64 = 10 in bits 9-14, PSMCT32
    EXPECT_EQ(Hw_Read64(GS_PMODE), 0xFF66u);
    EXPECT_EQ(Hw_Read64(GS_BGCOLOR), 0u);
    EXPECT_EQ(Sim_GsRegister(GS_SCISSOR_1), c.scissor);
    EXPECT_EQ(Sim_GsRegister(GS_FRAME_1), 0xA0000u);
    EXPECT_EQ(Sim_GsRegister(GS_XYOFFSET_1), 0u);
    EXPECT_EQ(Sim_GsCrtMode(), c.crt_mode);
    EXPECT_EQ(Sim_GsInterruptMask(), 0xFF00u);
    EXPECT_EQ(vid.width, 640);
    EXPECT_EQ(vid.height, c.height);
    EXPECT_EQ(vid.console_height, c.height);
    EXPECT_EQ(vid.row_bytes, 640);
    EXPECT_FLOAT_EQ(vid.aspect, c.aspect);
    EXPECT_EQ(vid.console_buffer, vid.frame_buffer);
    // The start-up cleared the frame area to grey: its last row is still inside.
    EXPECT_EQ(TestDisplay_GsPixel(639, c.height - 1), 0x64646464u);
  }
}

// Each operation waits for every transfer it starts: when it returns, the GIF
// channel is idle and each transfer has ended (the stand-in's channel stays busy
// until polled, and faults a driver that goes on before the end).
TEST(DisplayTransfers, EveryOperationReturnsWithItsTransfersEnded) {
  alignas(16) static std::uint32_t image[16];
  struct operation {
    const char* name;
    void (*run)();
    int transfers;
  };
  const operation operations[] = {
      {"start-up", [] { VID_SetDisplayMode(vid_build_pal.mode); }, 1},
      {"fill", [] { VID_FillRect(0, 0, 10, 10); }, 1},
      {"upload", [] { VID_UploadImage(0, 0, 8, 2, image); }, 3},  // registers, tag, data
      {"present", [] { VID_PresentFrame(); }, 1 + 2 * 3},         // PAL: three chunks
  };
  TestDisplay_Start(vid_build_pal);
  for (const operation& o : operations) {
    SCOPED_TRACE(o.name);
    const int before = Sim_DmaTransferCount();
    o.run();
    EXPECT_FALSE(Sim_DmaBusy());
    EXPECT_EQ(Sim_DmaTransferCount(), before + o.transfers);
  }
}

TEST(DisplayMode, ResetLeavesTransfersEnabledAndFlagsClear) {
  TestMemory_Start(8 << 20);
  Sim_ClearCallLog();
  Sim_LogRegisterWrites(true);
  VID_SetDisplayMode(vid_build_ntsc.mode);
  Sim_LogRegisterWrites(false);
  std::vector<std::string> log = Sim_CallLog();
  // The order that matters: the DMA reset, the GS reset, the kernel calls, then
  // the first packet.
  auto at = [&](const std::string& line) {
    for (std::size_t i = 0; i < log.size(); i++)
      if (log[i] == line) return static_cast<int>(i);
    return -1;
  };
  EXPECT_LT(at("write32 D_CTRL 0x1"), at("write64 CSR 0x200"));
  EXPECT_LT(at("write64 CSR 0x200"), at("GsPutIMR 0xff00"));
  EXPECT_LT(at("GsPutIMR 0xff00"), at("SetGsCrt 0 2 1"));
  EXPECT_LT(at("SetGsCrt 0 2 1"), at("write32 D2_CHCR 0x101"));
  EXPECT_NE(at("write32 D_STAT 0xff1f"), -1);
  EXPECT_EQ(TransferSizes(), std::vector<int>{4});  // FRAME_1, XYOFFSET_1, SCISSOR_1
  EXPECT_EQ(Hw_Read32(D_CTRL) & D_CTRL_DMAE, D_CTRL_DMAE);
  EXPECT_EQ(Hw_Read32(D2_CHCR) & CHCR_STR, 0u);
}

TEST(DisplayFill, CoversExactlyItsInclusiveRectangle) {
  TestDisplay_Start(vid_build_pal);
  constexpr std::uint32_t MARK = 0x11223344;
  for (int y = 15; y <= 45; y++)
    for (int x = 5; x <= 35; x++) Sim_GsSetPixel(0, 10, x, y, MARK);
  VID_FillRect(10, 20, 30, 40);
  for (int y = 15; y <= 45; y++) {
    for (int x = 5; x <= 35; x++) {
      bool inside = x >= 10 && x <= 30 && y >= 20 && y <= 40;
      ASSERT_EQ(TestDisplay_GsPixel(x, y), inside ? 0x64646464u : MARK) << x << "," << y;
    }
  }
}

TEST(DisplayFill, IsClippedByTheScissor) {
  TestDisplay_Start(vid_build_ntsc);
  constexpr std::uint32_t MARK = 0x11223344;
  // Row-major memory: a pixel past the right edge would land at the next row's
  // start, one below the bottom line in the row after the frame.
  for (int y = 200; y <= 230; y++) Sim_GsSetPixel(0, 10, 0, y, MARK);
  for (int x = 590; x < 640; x++) Sim_GsSetPixel(0, 10, x, 224, MARK);
  VID_FillRect(600, 200, 700, 300);
  EXPECT_EQ(TestDisplay_GsPixel(639, 223), 0x64646464u);
  EXPECT_EQ(TestDisplay_GsPixel(600, 200), 0x64646464u);
  for (int y = 200; y <= 230; y++) EXPECT_EQ(TestDisplay_GsPixel(0, y), MARK) << y;
  for (int x = 590; x < 640; x++) EXPECT_EQ(TestDisplay_GsPixel(x, 224), MARK) << x;
}

TEST(DisplayPresent, ConvertsThroughThePalette) {
  TestDisplay_Start(vid_build_pal);
  std::vector<unsigned char> palette = TestPalette();
  palette[0] = 1, palette[1] = 2, palette[2] = 3;
  VID_StorePalette(palette.data());
  DrawPattern(0);
  vid.frame_buffer[0] = 0;
  vid.frame_buffer[1] = 255;
  VID_PresentFrame();
  EXPECT_EQ(TestDisplay_GsPixel(0, 0), 0xFF030201u);
  EXPECT_EQ(TestDisplay_GsPixel(1, 0), TestDisplay_Colour(palette.data(), 255));
  EXPECT_EQ(TestDisplay_GsPixel(1, 0), 0xFFA500FFu);  // (255, 0, 255 ^ 0x5A)
}

TEST(DisplayPresent, StoredPaletteWaitsForThePresent) {
  TestDisplay_Start(vid_build_ntsc);
  std::vector<unsigned char> first = TestPalette();
  std::vector<unsigned char> second(VID_PALETTE_SIZE, 7);
  VID_StorePalette(first.data());
  DrawPattern(5);
  VID_PresentFrame();
  std::vector<std::uint32_t> before, after;
  int w, h;
  Sim_GsDisplayedImage(before, w, h);

  VID_StoreShiftedPalette(second.data());
  Sim_GsDisplayedImage(after, w, h);
  EXPECT_EQ(before, after);

  VID_PresentFrame();
  EXPECT_EQ(TestDisplay_GsPixel(0, 0), 0xFF070707u);
}

TEST_P(DisplayBuild, UploadsInChunks) {
  {
    const build_case& c = Case();
    TestDisplay_Start(*c.build);
    Sim_ClearCallLog();
    Sim_LogRegisterWrites(true);
    VID_PresentFrame();
    Sim_LogRegisterWrites(false);
    // The register packet (a tag and four A+D writes), then a one-quadword IMAGE
    // tag before every chunk.
    std::vector<int> expected = {5};
    for (int chunk : c.chunks) {
      expected.push_back(1);
      expected.push_back(chunk);
    }
    EXPECT_EQ(TransferSizes(), expected);
  }
}

TEST(DisplayUpload, AMultipleOfTheChunkGoesInFullChunksOnly) {
  TestDisplay_Start(vid_build_vga);
  alignas(16) static std::uint32_t pixels[512 * 256];  // 32768 quadwords; DMA needs 16-byte alignment
  for (int i = 0; i < 512 * 256; i++) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i);
  Sim_ClearCallLog();
  Sim_LogRegisterWrites(true);
  VID_UploadImage(64, 32, 512, 256, pixels);
  Sim_LogRegisterWrites(false);
  EXPECT_EQ(TransferSizes(), (std::vector<int>{5, 1, 16384, 1, 16384}));
  // Every pixel arrived where it belongs, across the chunk boundary too.
  for (int i : {0, 511, 512, 65535, 65536, 512 * 256 - 1})
    EXPECT_EQ(TestDisplay_GsPixel(64 + i % 512, 32 + i / 512), pixels[i]) << i;
}

TEST(DisplayPresent, WholeFrameIsPixelExactInTheSnapshot) {
  std::string folder = TestFiles_MakeFolder();
  Sim_SetSnapshotDirectory(folder);
  Sim_SetSnapshotFrames({2});
  TestDisplay_Start(vid_build_pal);
  EXPECT_EQ(Sim_FramesShown(), 0);  // the start-up's clear is no frame

  std::vector<unsigned char> palette = TestPalette();
  VID_StorePalette(palette.data());
  DrawPattern(1);
  VID_PresentFrame();
  DrawPattern(2);
  VID_PresentFrame();
  EXPECT_EQ(Sim_FramesShown(), 2);

  // The PAL frame shows 480 lines; the engine's 265 are at the top, then the
  // start-up's grey line.
  std::vector<std::uint32_t> shown;
  int width, height;
  Sim_GsDisplayedImage(shown, width, height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  for (int y = 0; y < 265; y++)
    for (int x = 0; x < 640; x++)
      ASSERT_EQ(shown[y * 640 + x], TestDisplay_Colour(palette.data(), (x + 3 * y + 2) & 255))
          << x << "," << y;
  EXPECT_EQ(shown[265 * 640], 0x64646464u);

  EXPECT_FALSE(std::filesystem::exists(folder + "/snapshot-0001.png"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/snapshot-0001.ppm"));
#if KELVO_HAVE_PNG
  std::vector<std::uint32_t> file;
  int file_width = 0, file_height = 0;
  ASSERT_TRUE(Sim_ReadPng((folder + "/snapshot-0002.png").c_str(), file, file_width, file_height));
  EXPECT_EQ(file_width, 640);
  EXPECT_EQ(file_height, 480);
  // The file keeps red, green and blue; alpha reads back as 0xFF.
  for (std::uint32_t& p : shown) p |= 0xFF000000u;
  EXPECT_TRUE(file == shown);
#else
  std::ifstream in(folder + "/snapshot-0002.ppm", std::ios::binary);
  ASSERT_TRUE(in);
  std::string magic;
  int file_width = 0, file_height = 0, maximum = 0;
  in >> magic >> file_width >> file_height >> maximum;
  in.get();
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(file_width, 640);
  EXPECT_EQ(file_height, 480);
  std::vector<unsigned char> rgb(640 * 480 * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  ASSERT_TRUE(in);
  bool same = true;
  for (int i = 0; i < 640 * 480; i++) {
    std::uint32_t p = rgb[3 * i] | rgb[3 * i + 1] << 8 | static_cast<std::uint32_t>(rgb[3 * i + 2]) << 16;
    same = same && p == (shown[i] & 0xFFFFFFu);
  }
  EXPECT_TRUE(same);
#endif
  std::filesystem::remove_all(folder);
}

TEST(DisplayMemory, DepthAndCacheBlockIsReplacedInPlace) {
  TestDisplay_Start(vid_build_pal);
  byte* first = vid_state.depth_block;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(vid_state.surface_cache, first + 640 * 265 * 2);
  EXPECT_EQ(vid_state.surface_cache_size, 931200);
  int mark = vid_state.high_mark;
  VID_AllocDepthAndCache();
  EXPECT_EQ(vid_state.depth_block, first);
  EXPECT_EQ(vid_state.high_mark, mark);
}

TEST(DisplayMemoryDeathTest, TooLittleMemoryIsFatal) {
  EXPECT_SYS_ERROR(TestDisplay_Start(vid_build_vga, 1 << 20), "Not enough memory for video mode\n");
}

// A snapshot that cannot be written stops the run, naming the file and the reason.
TEST(DisplayStandInDeathTest, ASnapshotThatCannotBeWrittenStopsTheRun) {
#if KELVO_HAVE_PNG
  const std::string extension = ".png";
#else
  const std::string extension = ".ppm";
#endif
  const std::string folder = TestFiles_MakeFolder();
  TestFiles_WriteBytes(folder + "/plain-file", "x");
  std::filesystem::create_directory(folder + "/full");
  std::filesystem::create_symlink("/dev/full", folder + "/full/snapshot-0001" + extension);
  struct failure {
    std::string directory;
    const char* reason;
  };
  const failure failures[] = {
      {folder + "/missing", "No such file or directory"},
      {folder + "/plain-file", "Not a directory"},
      {folder + "/full", "No space left on device"},
  };
  for (const failure& f : failures) {
    SCOPED_TRACE(f.directory);
    Sim_SetSnapshotDirectory(f.directory);
    Sim_SetSnapshotFrames({1});
    EXPECT_EXIT_PRINTING(
        {
          TestDisplay_Start(vid_build_pal);
          DrawPattern(1);
          VID_PresentFrame();
        },
        3,
        "Sim: could not save the snapshot of frame 1 to " + f.directory + "/snapshot-0001" + extension +
            ": " + f.reason + "\n");
  }
}

TEST(DisplayStandInDeathTest, UsesTheConsoleCouldNotSurviveStopTheRun) {
  // The stand-in stops where the console would read garbage or hang.
  alignas(16) static std::uint64_t data[4] = {};
  EXPECT_EXIT(
      {
        TestDisplay_Start(vid_build_pal);
        FlushCache(FLUSH_DATA_CACHE);
        Hw_Write32(D2_QWC, 1);
        Hw_Write32(D2_MADR, DMA_BusAddress(reinterpret_cast<byte*>(data) + 4));
        Hw_Write32(D2_CHCR, 0x101);
      },
      ::testing::ExitedWithCode(3), ::testing::HasSubstr("is not 16-byte aligned"));
  // An IMAGE tag with no host-to-local transfer set up.
  data[0] = GIF_TagLow(1, 1, 0, 0, GIF_FLG_IMAGE, 0);
  EXPECT_EXIT(
      {
        TestDisplay_Start(vid_build_pal);
        FlushCache(FLUSH_DATA_CACHE);
        Hw_Write32(D2_QWC, 2);
        Hw_Write32(D2_MADR, DMA_BusAddress(data));
        Hw_Write32(D2_CHCR, 0x101);
        TestDisplay_WaitForGif();
      },
      ::testing::ExitedWithCode(3), ::testing::HasSubstr("Sim: GS: image data with no transfer active"));
}

// A channel that never reports the end of its transfer stops the run at the
// first wait for it, with the stand-in's message, where the console would hang.
// (The alarm bounds the child, should the wait ever go unwatched.)
TEST(DisplayStandInDeathTest, AChannelThatNeverEndsStopsTheRunAtOnce) {
  struct operation {
    const char* name;
    void (*run)();
  };
  const operation operations[] = {
      {"start-up", [] { VID_Startup(); }},
      {"fill", [] { VID_FillRect(0, 0, 10, 10); }},
      {"present", [] { VID_PresentFrame(); }},
  };
  for (const operation& o : operations) {
    SCOPED_TRACE(o.name);
    const bool start_up = &o == &operations[0];
    EXPECT_EXIT(
        {
          alarm(5);
          TestMemory_Start(8 << 20);
          vid_build = &vid_build_pal;
          if (!start_up) VID_Startup();
          Sim_SetDmaNeverEnds(true);
          o.run();
          std::exit(0);
        },
        ::testing::ExitedWithCode(3),
        ::testing::HasSubstr("Sim: DMA: the GIF channel never ended its transfer: D2_CHCR 0x101 still has "
                             "STR set after 4096 reads\n"));
  }
}

// Every word the driver hands the GIF for a build, image data aside, against
// values worked out by hand from the GS's register layouts:
//   PACKED tag, n loops of one A+D descriptor, end of packet:
//     NLOOP n | EOP bit 15 | NREG 1 in bits 60-63 = 0x1000000000008000 | n; high word 0xE.
//   FRAME_1: FBW 640 / 64 = 10 in bits 16-21 = 0xA0000.  SCISSOR_1: 639 = 0x27F in
//     bits 16-26, lines - 1 in bits 48-58 (479 = 0x1DF, 223 = 0xDF).
//   The start-up clear: PRIM 0x86, RGBAQ 0x64646464, XYZ2 (0, 0) and
//     (641 x 16 = 0x2810, (H + 1) x 16) with Y in bits 16-31.
//   The upload: BITBLTBUF DBW 10 in bits 48-53, TRXPOS 0, TRXREG 640 = 0x280 and H
//     in bits 32-43, TRXDIR 0; then IMAGE tags: FLG 2 in bits 58-59 (0x0800...)
//     | EOP | NLOOP = the chunk (9632 = 0x25A0, 11264 = 0x2C00, 3072 = 0xC00,
//     16384 = 0x4000).
TEST(DisplayPackets, EveryBuildSendsTheWordsWorkedOutByHand) {
  struct golden {
    const display_build* build;
    std::uint64_t scissor, corner, trxreg;
    std::vector<std::uint64_t> image_tags;
  };
  // clang-format off
  const golden builds[] = {
      {&vid_build_pal, 0x01DF0000027F0000, 0x10A02810, 0x0000010900000280,
       {0x080000000000A5A0, 0x080000000000C000, 0x080000000000C000}},
      {&vid_build_vga, 0x01DF0000027F0000, 0x1E102810, 0x000001E000000280,
       {0x080000000000AC00, 0x080000000000C000, 0x080000000000C000, 0x080000000000C000, 0x080000000000C000}},
      {&vid_build_ntsc, 0x00DF0000027F0000, 0x0E102810, 0x000000E000000280,
       {0x0800000000008C00, 0x080000000000C000, 0x080000000000C000}},
  };
  // clang-format on
  for (const golden& g : builds) {
    // clang-format off
    std::vector<std::uint64_t> expected = {
        // VID_SetDisplayMode
        0x1000000000008003, 0xE,
        0x00000000000A0000, 0x4C,
        0x0000000000000000, 0x18,
        g.scissor, 0x40,
        // VID_FillRect(0, 0, 640, H)
        0x1000000000008004, 0xE,
        0x0000000000000086, 0x00,
        0x0000000064646464, 0x01,
        0x0000000000000000, 0x05,
        g.corner, 0x05,
        // VID_PresentFrame
        0x1000000000008004, 0xE,
        0x000A000000000000, 0x50,
        0x0000000000000000, 0x51,
        g.trxreg, 0x52,
        0x0000000000000000, 0x53,
    };
    // clang-format on
    for (std::uint64_t tag : g.image_tags) {
      expected.push_back(tag);
      expected.push_back(0);
    }
    Sim_GifCapture(true);
    TestDisplay_Start(*g.build);
    VID_PresentFrame();
    std::vector<std::uint64_t> sent = Sim_GifCaptured();
    Sim_GifCapture(false);
    ASSERT_EQ(sent.size(), expected.size()) << g.build->frame_height;
    for (std::size_t i = 0; i < sent.size(); i++)
      EXPECT_EQ(sent[i], expected[i]) << "build of " << g.build->frame_height << " lines, word " << i;
  }
}

TEST(DisplayMode, ResetWritesEveryRegisterInOrder) {
  TestMemory_Start(8 << 20);
  Sim_ClearCallLog();
  Sim_LogRegisterWrites(true);
  VID_ResetDmaController();
  Sim_LogRegisterWrites(false);
  // The stand-in starts with a channel flag raised (0x4): the first D_STAT write
  // clears it, the second writes back what is left of the flags.
  EXPECT_EQ(Sim_CallLog(), (std::vector<std::string>{
                               "write32 D2_SADR 0x0",
                               "write32 D2_CHCR 0x0",
                               "write32 D2_TADR 0x0",
                               "write32 D2_MADR 0x0",
                               "write32 D2_ASR1 0x0",
                               "write32 D2_ASR0 0x0",
                               "write32 D_STAT 0xff1f",
                               "write32 D_STAT 0x0",
                               "write32 D_CTRL 0x0",
                               "write32 D_PCR 0x0",
                               "write32 D_SQWC 0x0",
                               "write32 D_RBOR 0x0",
                               "write32 D_RBSR 0x0",
                               "write32 D_CTRL 0x1",
                           }));
  EXPECT_EQ(Hw_Read32(D_STAT) & 0xFF1F, 0u);
}
