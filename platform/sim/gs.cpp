// The stand-in's GS: privileged and general registers, local memory, sprite fills
// clipped by the scissor, host-to-local image transfers and the picture that read
// circuit 2 shows.
//
// Local memory keeps PSMCT32 buffers row by row (word = base + y x width + x),
// not in the hardware's page and block arrangement: every write and read here goes
// through the same addressing, so nothing the engine does can tell the difference.
// Only what the display driver uses is modelled; anything else (another general
// register, another PRIM value, another pixel format) stops the run.
#include "platform/sim/gs.h"

#include "platform/sim/calllog.h"
#include "platform/sim/hwdefs.h"
#include "platform/sim/lock.h"
#include "platform/sim/registers.h"
#include "platform/sim/snapshot.h"

namespace {

struct gs_vertex {
  int x, y;  // 12.4 fixed point, window coordinates before the offset
};

struct gs_transfer {
  bool active;
  int base;     // words
  int width;    // buffer width in pixels
  int x, y;     // destination origin
  int w, h;     // rectangle
  long pixels;  // pixels received so far
};

struct gs_state {
  std::uint64_t pmode, dispfb2, display2, bgcolor, csr;
  std::uint64_t regs[HW_GS_REGISTER_SPACE];
  gs_vertex vertices[2];
  int num_vertices;
  gs_transfer transfer;
  int crt_mode;
  std::uint64_t imr;
  bool crt_set;
};

gs_state gs;
std::uint32_t gs_memory[GS_MEMORY_WORDS];

// Rounds a 12.4 coordinate up to the first pixel it covers (floor for negatives).
int CeilPixel(int fixed) {
  int v = fixed + 15;
  return v >= 0 ? v / 16 : -((-v + 15) / 16);
}

std::uint32_t* Word(int base, int width, int x, int y) {
  long index = static_cast<long>(base) + static_cast<long>(y) * width + x;
  return &gs_memory[static_cast<unsigned long>(index) & (GS_MEMORY_WORDS - 1)];
}

void DrawSprite() {
  std::uint64_t frame = gs.regs[HW_GS_FRAME_1];
  std::uint64_t offset = gs.regs[HW_GS_XYOFFSET_1];
  std::uint64_t scissor = gs.regs[HW_GS_SCISSOR_1];
  if (Hw_Get(frame, HW_FRAME_PSM) != HW_PSMCT32)
    Sim_HardwareFault("GS: FRAME_1 format %d is not modelled", static_cast<int>(Hw_Get(frame, HW_FRAME_PSM)));
  int ofx = static_cast<int>(Hw_Get(offset, HW_XYOFFSET_OFX));
  int ofy = static_cast<int>(Hw_Get(offset, HW_XYOFFSET_OFY));
  int x0 = gs.vertices[0].x - ofx, x1 = gs.vertices[1].x - ofx;
  int y0 = gs.vertices[0].y - ofy, y1 = gs.vertices[1].y - ofy;
  if (x0 > x1) {
    int t = x0;
    x0 = x1;
    x1 = t;
  }
  if (y0 > y1) {
    int t = y0;
    y0 = y1;
    y1 = t;
  }
  // A pixel is covered when its position lies in [start, end).
  int left = CeilPixel(x0), right = CeilPixel(x1);
  int top = CeilPixel(y0), bottom = CeilPixel(y1);
  int scax0 = static_cast<int>(Hw_Get(scissor, HW_SCISSOR_X0)),
      scax1 = static_cast<int>(Hw_Get(scissor, HW_SCISSOR_X1));
  int scay0 = static_cast<int>(Hw_Get(scissor, HW_SCISSOR_Y0)),
      scay1 = static_cast<int>(Hw_Get(scissor, HW_SCISSOR_Y1));
  if (left < scax0) left = scax0;
  if (right > scax1 + 1) right = scax1 + 1;
  if (top < scay0) top = scay0;
  if (bottom > scay1 + 1) bottom = scay1 + 1;

  int base = static_cast<int>(Hw_Get(frame, HW_FRAME_FBP)) * HW_GS_PAGE_WORDS;
  int width = static_cast<int>(Hw_Get(frame, HW_FRAME_FBW)) * 64;
  std::uint32_t mask = static_cast<std::uint32_t>(Hw_Get(frame, HW_FRAME_FBMSK));
  std::uint32_t colour = static_cast<std::uint32_t>(gs.regs[HW_GS_RGBAQ]);
  for (int y = top; y < bottom; y++) {
    for (int x = left; x < right; x++) {
      std::uint32_t* w = Word(base, width, x, y);
      *w = (*w & mask) | (colour & ~mask);
    }
  }
}

// The engine draws nothing but flat sprites: PRIM must be a sprite with AA1 set
// and every other field clear. Anything else would draw differently on the
// console from what the model draws.
void CheckPrim(std::uint64_t prim) {
  bool allowed = Hw_Get(prim, HW_PRIM_TYPE) == HW_PRIM_SPRITE && Hw_Get(prim, HW_PRIM_AA1) == 1 &&
                 !Hw_Get(prim, HW_PRIM_IIP) && !Hw_Get(prim, HW_PRIM_TME) && !Hw_Get(prim, HW_PRIM_FGE) &&
                 !Hw_Get(prim, HW_PRIM_ABE) && !Hw_Get(prim, HW_PRIM_FST) && !Hw_Get(prim, HW_PRIM_CTXT) &&
                 !Hw_Get(prim, HW_PRIM_FIX) &&
                 !Hw_BitsOutside(prim, {HW_PRIM_TYPE, HW_PRIM_IIP, HW_PRIM_TME, HW_PRIM_FGE, HW_PRIM_ABE,
                                        HW_PRIM_AA1, HW_PRIM_FST, HW_PRIM_CTXT, HW_PRIM_FIX});
  if (!allowed)
    Sim_HardwareFault("GS: PRIM 0x%llx is not a value the engine may use (a sprite with AA1)",
                      static_cast<unsigned long long>(prim));
}

void KickVertex(std::uint64_t xyz) {
  gs.vertices[gs.num_vertices].x = static_cast<int>(Hw_Get(xyz, HW_XYZ_X));
  gs.vertices[gs.num_vertices].y = static_cast<int>(Hw_Get(xyz, HW_XYZ_Y));
  if (++gs.num_vertices == 2) {
    DrawSprite();
    gs.num_vertices = 0;
  }
}

void StartTransfer(std::uint64_t trxdir) {
  int direction = static_cast<int>(Hw_Get(trxdir, HW_TRXDIR_XDIR));
  if (direction == 3) {
    gs.transfer.active = false;
    return;
  }
  if (direction != 0) Sim_HardwareFault("GS: only host-to-local transfers are modelled");
  std::uint64_t bitblt = gs.regs[HW_GS_BITBLTBUF];
  std::uint64_t pos = gs.regs[HW_GS_TRXPOS];
  std::uint64_t reg = gs.regs[HW_GS_TRXREG];
  if (Hw_Get(bitblt, HW_BITBLT_DPSM) != HW_PSMCT32)
    Sim_HardwareFault("GS: BITBLTBUF format %d is not modelled",
                      static_cast<int>(Hw_Get(bitblt, HW_BITBLT_DPSM)));
  gs_transfer& t = gs.transfer;
  t.base = static_cast<int>(Hw_Get(bitblt, HW_BITBLT_DBP)) * HW_GS_BLOCK_WORDS;
  t.width = static_cast<int>(Hw_Get(bitblt, HW_BITBLT_DBW)) * 64;
  t.x = static_cast<int>(Hw_Get(pos, HW_TRXPOS_DSAX));
  t.y = static_cast<int>(Hw_Get(pos, HW_TRXPOS_DSAY));
  t.w = static_cast<int>(Hw_Get(reg, HW_TRXREG_RRW));
  t.h = static_cast<int>(Hw_Get(reg, HW_TRXREG_RRH));
  t.pixels = 0;
  t.active = t.w > 0 && t.h > 0;
  // Rows are kept one after another: a row past the buffer's width would land on
  // the next row here but not on the console.
  if (t.active && t.x + t.w > t.width)
    Sim_HardwareFault("GS: a transfer of %d pixels at x %d runs past the buffer's width of %d", t.w, t.x,
                      t.width);
}

void ResetGs() {
  for (std::uint64_t& r : gs.regs) r = 0;
  gs.num_vertices = 0;
  gs.transfer.active = false;
}

}  // namespace

void SetGsCrt(short interlace, short mode, short field) {
  Sim_LogCall("SetGsCrt %d %d %d", interlace, mode, field);
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  gs.crt_mode = mode;
  gs.crt_set = true;
}

std::uint64_t GsPutIMR(std::uint64_t mask) {
  Sim_LogCall("GsPutIMR 0x%llx", static_cast<unsigned long long>(mask));
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  std::uint64_t old = gs.imr;
  gs.imr = mask;
  return old;
}

bool Sim_GsOwns(std::uint32_t address) {
  switch (address) {
    case HW_GS_PMODE:
    case HW_GS_DISPFB2:
    case HW_GS_DISPLAY2:
    case HW_GS_BGCOLOR:
    case HW_GS_CSR: return true;
    default: return false;
  }
}

std::uint64_t Sim_GsRead(std::uint32_t address) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  switch (address) {
    case HW_GS_PMODE: return gs.pmode;
    case HW_GS_DISPFB2: return gs.dispfb2;
    case HW_GS_DISPLAY2: return gs.display2;
    case HW_GS_BGCOLOR: return gs.bgcolor;
    case HW_GS_CSR: return gs.csr;
    default: return 0;
  }
}

void Sim_GsWrite(std::uint32_t address, std::uint64_t value) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  switch (address) {
    case HW_GS_PMODE: gs.pmode = value; break;
    case HW_GS_DISPFB2: gs.dispfb2 = value; break;
    case HW_GS_DISPLAY2: gs.display2 = value; break;
    case HW_GS_BGCOLOR: gs.bgcolor = value; break;
    case HW_GS_CSR:
      // A reset clears the drawing state; the memory and display registers stay.
      if (Hw_Get(value, HW_CSR_RESET)) ResetGs();
      gs.csr = value & ~(std::uint64_t{1} << HW_CSR_RESET.first);
      break;
    default: break;
  }
}

void Sim_GsWriteRegister(int reg, std::uint64_t value) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  switch (reg) {
    case HW_GS_PRIM:
      CheckPrim(value);
      gs.num_vertices = 0;
      break;
    case HW_GS_XYZ2:
      gs.regs[reg] = value;
      KickVertex(value);
      return;
    case HW_GS_TRXDIR:
      gs.regs[reg] = value;
      StartTransfer(value);
      return;
    case HW_GS_RGBAQ:
    case HW_GS_XYOFFSET_1:
    case HW_GS_SCISSOR_1:
    case HW_GS_FRAME_1:
    case HW_GS_BITBLTBUF:
    case HW_GS_TRXPOS:
    case HW_GS_TRXREG: break;
    default: Sim_HardwareFault("GS: register 0x%x is not modelled", reg);
  }
  gs.regs[reg] = value;
}

void Sim_GsImageData(const std::uint64_t* qwords, int count) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  gs_transfer& t = gs.transfer;
  long total = static_cast<long>(t.w) * t.h;
  for (int i = 0; i < count; i++) {
    if (!t.active) Sim_HardwareFault("GS: image data with no transfer active");
    for (int half = 0; half < 2; half++) {
      std::uint64_t pair = qwords[2 * i + half];
      for (int k = 0; k < 2 && t.pixels < total; k++) {
        int x = t.x + static_cast<int>(t.pixels % t.w);
        int y = t.y + static_cast<int>(t.pixels / t.w);
        *Word(t.base, t.width, x, y) = static_cast<std::uint32_t>(pair >> (32 * k));
        t.pixels++;
      }
    }
    if (t.pixels == total) {
      t.active = false;
      Sim_FrameShown();
    }
  }
}

std::uint64_t Sim_GsRegister(int reg) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  return reg >= 0 && reg < HW_GS_REGISTER_SPACE ? gs.regs[reg] : 0;
}

int Sim_GsCrtMode() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  return gs.crt_set ? gs.crt_mode : -1;
}

std::uint64_t Sim_GsInterruptMask() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  return gs.imr;
}

void Sim_ResetGs() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  gs = gs_state{};
  for (std::uint32_t& word : gs_memory) word = 0;
}

std::uint32_t Sim_GsPixel(int fbp, int fbw, int x, int y) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  return *Word(fbp * HW_GS_PAGE_WORDS, fbw * 64, x, y);
}

void Sim_GsSetPixel(int fbp, int fbw, int x, int y, std::uint32_t value) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  *Word(fbp * HW_GS_PAGE_WORDS, fbw * 64, x, y) = value;
}

void Sim_GsDisplayedImage(std::vector<std::uint32_t>& pixels, int& width, int& height) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  int magh = static_cast<int>(Hw_Get(gs.display2, HW_DISPLAY_MAGH)) + 1;
  int magv = static_cast<int>(Hw_Get(gs.display2, HW_DISPLAY_MAGV)) + 1;
  width = (static_cast<int>(Hw_Get(gs.display2, HW_DISPLAY_DW)) + 1) / magh;
  height = (static_cast<int>(Hw_Get(gs.display2, HW_DISPLAY_DH)) + 1) / magv;
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                static_cast<std::uint32_t>(gs.bgcolor & 0xFFFFFF) | 0xFF000000u);
  if (!Hw_Get(gs.pmode, HW_PMODE_EN2)) return;  // read circuit 2 off: the background colour shows
  if (Hw_Get(gs.dispfb2, HW_DISPFB_PSM) != HW_PSMCT32)
    Sim_HardwareFault("GS: DISPFB2 format %d is not modelled",
                      static_cast<int>(Hw_Get(gs.dispfb2, HW_DISPFB_PSM)));
  int base = static_cast<int>(Hw_Get(gs.dispfb2, HW_DISPFB_FBP)) * HW_GS_PAGE_WORDS;
  int fbw = static_cast<int>(Hw_Get(gs.dispfb2, HW_DISPFB_FBW)) * 64;
  int dbx = static_cast<int>(Hw_Get(gs.dispfb2, HW_DISPFB_DBX));
  int dby = static_cast<int>(Hw_Get(gs.dispfb2, HW_DISPFB_DBY));
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++)
      pixels[static_cast<std::size_t>(y) * width + x] = *Word(base, fbw, dbx + x, dby + y);
  }
}
