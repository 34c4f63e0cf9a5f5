// The stand-in's own description of the hardware it models: register addresses
// from the memory map, the fields of the timer, DMA and GS registers, the GIF
// tag's fields and the GS's general register numbers.
//
// The platform code builds its values with the constants of registers.h, dma.h,
// gif.h and gs.h. The models decode what arrives only through what is here, so a
// wrong constant on the platform's side cannot pass by being read back through
// the same constant. Addresses are written as block base plus register offset,
// fields as (first bit, width), as the hardware's tables give them.
#pragma once

#include <cstdint>
#include <initializer_list>

struct hw_field {
  int first;  // lowest bit
  int bits;   // width in bits
};

constexpr std::uint64_t Hw_Get(std::uint64_t value, hw_field f) {
  return value >> f.first & (f.bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << f.bits) - 1);
}

// Every bit of `value` outside the listed fields.
constexpr std::uint64_t Hw_BitsOutside(std::uint64_t value, std::initializer_list<hw_field> fields) {
  for (hw_field f : fields)
    value &= ~((f.bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << f.bits) - 1) << f.first);
  return value;
}

// ---------------------------------------------------------------------------
// Register addresses of the main processor's I/O area and the GS.

constexpr std::uint32_t HW_TIMER0_BASE = 0x10000000;
constexpr std::uint32_t HW_T_COUNT = HW_TIMER0_BASE + 0x00;
constexpr std::uint32_t HW_T_MODE = HW_TIMER0_BASE + 0x10;
constexpr std::uint32_t HW_T_COMP = HW_TIMER0_BASE + 0x20;
constexpr std::uint32_t HW_T_HOLD = HW_TIMER0_BASE + 0x30;

constexpr std::uint32_t HW_DMA_GIF_BASE = 0x1000A000;  // channel 2
constexpr std::uint32_t HW_DN_CHCR = HW_DMA_GIF_BASE + 0x00;
constexpr std::uint32_t HW_DN_MADR = HW_DMA_GIF_BASE + 0x10;
constexpr std::uint32_t HW_DN_QWC = HW_DMA_GIF_BASE + 0x20;
constexpr std::uint32_t HW_DN_TADR = HW_DMA_GIF_BASE + 0x30;
constexpr std::uint32_t HW_DN_ASR0 = HW_DMA_GIF_BASE + 0x40;
constexpr std::uint32_t HW_DN_ASR1 = HW_DMA_GIF_BASE + 0x50;
constexpr std::uint32_t HW_DN_SADR = HW_DMA_GIF_BASE + 0x80;

constexpr std::uint32_t HW_DMAC_BASE = 0x1000E000;
constexpr std::uint32_t HW_D_CTRL = HW_DMAC_BASE + 0x00;
constexpr std::uint32_t HW_D_STAT = HW_DMAC_BASE + 0x10;
constexpr std::uint32_t HW_D_PCR = HW_DMAC_BASE + 0x20;
constexpr std::uint32_t HW_D_SQWC = HW_DMAC_BASE + 0x30;
constexpr std::uint32_t HW_D_RBSR = HW_DMAC_BASE + 0x40;
constexpr std::uint32_t HW_D_RBOR = HW_DMAC_BASE + 0x50;

constexpr std::uint32_t HW_GS_PRIV_BASE = 0x12000000;
constexpr std::uint32_t HW_GS_PMODE = HW_GS_PRIV_BASE + 0x0000;
constexpr std::uint32_t HW_GS_DISPFB2 = HW_GS_PRIV_BASE + 0x0090;
constexpr std::uint32_t HW_GS_DISPLAY2 = HW_GS_PRIV_BASE + 0x00A0;
constexpr std::uint32_t HW_GS_BGCOLOR = HW_GS_PRIV_BASE + 0x00E0;
constexpr std::uint32_t HW_GS_CSR = HW_GS_PRIV_BASE + 0x1000;

// ---------------------------------------------------------------------------
// Timer mode (T_MODE).

constexpr hw_field HW_TMODE_CLKS = {0, 2};  // 0: bus clock, 1: /16, 2: /256, 3: horizontal line
constexpr hw_field HW_TMODE_GATE = {2, 1};
constexpr hw_field HW_TMODE_GATS = {3, 1};
constexpr hw_field HW_TMODE_GATM = {4, 2};
constexpr hw_field HW_TMODE_ZRET = {6, 1};
constexpr hw_field HW_TMODE_CUE = {7, 1};
constexpr hw_field HW_TMODE_CMPE = {8, 1};
constexpr hw_field HW_TMODE_OVFE = {9, 1};
constexpr hw_field HW_TMODE_EQUF = {10, 1};
constexpr hw_field HW_TMODE_OVFF = {11, 1};
constexpr std::uint32_t HW_BUS_HZ = 147456000;
constexpr std::uint32_t HW_LINE_HZ = 15734;

// ---------------------------------------------------------------------------
// DMA channel and controller registers.

constexpr hw_field HW_CHCR_DIR = {0, 1};  // 1: from memory
constexpr hw_field HW_CHCR_MOD = {2, 2};  // 0: normal, 1: chain, 2: interleave
constexpr hw_field HW_CHCR_ASP = {4, 2};
constexpr hw_field HW_CHCR_TTE = {6, 1};
constexpr hw_field HW_CHCR_TIE = {7, 1};
constexpr hw_field HW_CHCR_STR = {8, 1};
constexpr hw_field HW_CHCR_TAG = {16, 16};
constexpr hw_field HW_QWC_COUNT = {0, 16};
constexpr hw_field HW_MADR_ADDR = {0, 31};

constexpr hw_field HW_CTRL_DMAE = {0, 1};  // transfers enabled
constexpr hw_field HW_CTRL_RELE = {1, 1};  // ring buffer (cycle stealing) enabled
constexpr hw_field HW_CTRL_MFD = {2, 2};   // memory FIFO drain channel
constexpr hw_field HW_CTRL_STS = {4, 2};   // stall control source channel
constexpr hw_field HW_CTRL_STD = {6, 2};   // stall control drain channel
constexpr hw_field HW_CTRL_RCYC = {8, 3};  // release cycle

constexpr hw_field HW_STAT_CIS = {0, 10};  // channel flags; writing 1 clears
constexpr hw_field HW_STAT_SIS = {13, 1};
constexpr hw_field HW_STAT_MEIS = {14, 1};
constexpr hw_field HW_STAT_BEIS = {15, 1};
constexpr hw_field HW_STAT_CIM = {16, 10};  // channel masks; writing 1 reverses
constexpr hw_field HW_STAT_SIM = {29, 1};
constexpr hw_field HW_STAT_MEIM = {30, 1};

constexpr hw_field HW_PCR_CPC = {0, 10};
constexpr hw_field HW_PCR_CDE = {16, 10};  // channels let through while PCE is on
constexpr hw_field HW_PCR_PCE = {31, 1};   // priority control on

constexpr int HW_GIF_CHANNEL = 2;  // bit of the channel in CIS, CIM and CDE
constexpr int HW_QWORD_BYTES = 16;

// FlushCache's operations.
constexpr int HW_FLUSH_WRITEBACK_DATA = 0;
constexpr int HW_FLUSH_INVALIDATE_INSTRUCTIONS = 2;

// ---------------------------------------------------------------------------
// GIF tags (the low 64 bits; the high 64 bits hold NREG descriptors of 4 bits).

constexpr hw_field HW_TAG_NLOOP = {0, 15};
constexpr hw_field HW_TAG_EOP = {15, 1};
constexpr hw_field HW_TAG_PRE = {46, 1};
constexpr hw_field HW_TAG_PRIM = {47, 11};
constexpr hw_field HW_TAG_FLG = {58, 2};
constexpr hw_field HW_TAG_NREG = {60, 4};  // 0 means 16

constexpr int HW_FLG_PACKED = 0;
constexpr int HW_FLG_REGLIST = 1;
constexpr int HW_FLG_IMAGE = 2;
constexpr int HW_FLG_DISABLED = 3;

constexpr int HW_DESC_AD = 0xE;  // A+D: data in the low word, register number in the high
constexpr int HW_DESC_NOP = 0xF;
constexpr hw_field HW_AD_REGISTER = {0, 8};  // of the high word

// ---------------------------------------------------------------------------
// GS general registers: numbers and fields.

constexpr int HW_GS_PRIM = 0x00;
constexpr int HW_GS_RGBAQ = 0x01;
constexpr int HW_GS_XYZ2 = 0x05;
constexpr int HW_GS_XYOFFSET_1 = 0x18;
constexpr int HW_GS_SCISSOR_1 = 0x40;
constexpr int HW_GS_FRAME_1 = 0x4C;
constexpr int HW_GS_BITBLTBUF = 0x50;
constexpr int HW_GS_TRXPOS = 0x51;
constexpr int HW_GS_TRXREG = 0x52;
constexpr int HW_GS_TRXDIR = 0x53;
constexpr int HW_GS_REGISTER_SPACE = 0x100;

constexpr hw_field HW_PRIM_TYPE = {0, 3};  // 6: sprite
constexpr hw_field HW_PRIM_IIP = {3, 1};
constexpr hw_field HW_PRIM_TME = {4, 1};
constexpr hw_field HW_PRIM_FGE = {5, 1};
constexpr hw_field HW_PRIM_ABE = {6, 1};
constexpr hw_field HW_PRIM_AA1 = {7, 1};
constexpr hw_field HW_PRIM_FST = {8, 1};
constexpr hw_field HW_PRIM_CTXT = {9, 1};
constexpr hw_field HW_PRIM_FIX = {10, 1};
constexpr int HW_PRIM_SPRITE = 6;

constexpr hw_field HW_XYZ_X = {0, 16};  // 12.4 fixed point
constexpr hw_field HW_XYZ_Y = {16, 16};
constexpr hw_field HW_XYOFFSET_OFX = {0, 16};
constexpr hw_field HW_XYOFFSET_OFY = {32, 16};
constexpr hw_field HW_SCISSOR_X0 = {0, 11};
constexpr hw_field HW_SCISSOR_X1 = {16, 11};
constexpr hw_field HW_SCISSOR_Y0 = {32, 11};
constexpr hw_field HW_SCISSOR_Y1 = {48, 11};
constexpr hw_field HW_FRAME_FBP = {0, 9};   // pages of 2048 words
constexpr hw_field HW_FRAME_FBW = {16, 6};  // units of 64 pixels
constexpr hw_field HW_FRAME_PSM = {24, 6};
constexpr hw_field HW_FRAME_FBMSK = {32, 32};
constexpr hw_field HW_BITBLT_DBP = {32, 14};  // blocks of 64 words
constexpr hw_field HW_BITBLT_DBW = {48, 6};
constexpr hw_field HW_BITBLT_DPSM = {56, 6};
constexpr hw_field HW_TRXPOS_DSAX = {32, 11};
constexpr hw_field HW_TRXPOS_DSAY = {48, 11};
constexpr hw_field HW_TRXREG_RRW = {0, 12};
constexpr hw_field HW_TRXREG_RRH = {32, 12};
constexpr hw_field HW_TRXDIR_XDIR = {0, 2};  // 0: host to local, 3: none
constexpr int HW_PSMCT32 = 0;

// GS privileged registers.
constexpr hw_field HW_PMODE_EN2 = {1, 1};
constexpr hw_field HW_DISPFB_FBP = {0, 9};
constexpr hw_field HW_DISPFB_FBW = {9, 6};
constexpr hw_field HW_DISPFB_PSM = {15, 5};
constexpr hw_field HW_DISPFB_DBX = {32, 11};
constexpr hw_field HW_DISPFB_DBY = {43, 11};
constexpr hw_field HW_DISPLAY_MAGH = {23, 4};
constexpr hw_field HW_DISPLAY_MAGV = {27, 2};
constexpr hw_field HW_DISPLAY_DW = {32, 12};
constexpr hw_field HW_DISPLAY_DH = {44, 11};
constexpr hw_field HW_CSR_RESET = {9, 1};
constexpr int HW_GS_PAGE_WORDS = 2048;
constexpr int HW_GS_BLOCK_WORDS = 64;
