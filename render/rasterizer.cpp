// The rasterizer: surface driver, span drawers, depth writes, set-up and the
// underwater warp. On the host the textured spans and the depth writes have SSE2
// forms beside the portable ones, giving the same bytes.
#include "render/rasterizer.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "client/client.h"
#include "client/screen.h"
#include "render/alias.h"
#include "render/edge_emit.h"
#include "render/edge_scan.h"
#include "render/model_brush.h"
#include "render/renderer.h"
#include "render/sky.h"
#include "render/surface_cache.h"
#include "render/world_traversal.h"

console_variable d_subdiv16{"d_subdiv16", "1"};
console_variable d_mipcap{"d_mipcap", "0"};
console_variable d_mipscale{"d_mipscale", "1"};

byte* frame_buffer;
int32_t frame_row_bytes;
int32_t min_mip_level;
float mip_thresholds[MIP_THRESHOLD_COUNT];
void (*span_drawer)(span* list);
float mip_scale_factor;

int16_t* depth_buffer;
int32_t depth_row_length;
int32_t depth_row_bytes;
int16_t* depth_rows[VID_MAX_HEIGHT];
int32_t frame_rows[VID_MAX_HEIGHT];

int32_t particle_min_size, particle_max_size, particle_size_shift, particle_y_shift;
int32_t particle_left, particle_top, particle_right, particle_bottom;

float zi_origin, zi_step_u, zi_step_v;
int32_t mip_level;
byte* texture_block;
int32_t texture_width;
vector3 view_space_origin, world_view_space_origin;
float s_over_z_origin, s_over_z_step_u, s_over_z_step_v;
float t_over_z_origin, t_over_z_step_u, t_over_z_step_v;
int32_t s_adjust, t_adjust;
int32_t s_extent, t_extent;

bool d_portable_spans;
uint32_t d_host_form_runs[HOST_FORMS];

int32_t r_pixbytes = 1;
uint16_t palette_16bit_table[256];

namespace {

constexpr float MIP_BASE_THRESHOLDS[MIP_THRESHOLD_COUNT] = {1.0f, 0.4f, 0.2f};

// A 16.16 texture coordinate at a span point: the perspective value plus the
// adjustment, clamped into [low, high].
inline int32_t D_TextureCoord(float over_z, float z, int32_t adjust, int32_t low, int32_t high) {
  // SaturateToInt's answer, taken straight from the float: this runs once per
  // eight pixels.
  const float f = over_z * z;
  int32_t whole;
  if (f >= 2147483648.0f)
    whole = INT32_MAX;
  else if (f > -2147483648.0f)
    whole = static_cast<int32_t>(f);
  else
    whole = f != f ? 0 : INT32_MIN;
  const int64_t c = static_cast<int64_t>(adjust) + whole;
  if (c > high) return high;
  if (c < low) return low;
  return static_cast<int32_t>(c);
}

// The two coordinates of a span point at once, as D_TextureCoord gives them. When
// both products are well inside the int range (the usual case) the conversions
// need no saturation, and the clamps are taken without branches.
inline void D_TextureCoords(float s_over_z, float t_over_z, float z, const int32_t adjust[2], int32_t low,
                            const int32_t high[2], int32_t& s, int32_t& t) {
  const float fs = s_over_z * z, ft = t_over_z * z;
  if (!(static_cast<int>(std::fabs(fs) < 2147483648.0f) & static_cast<int>(std::fabs(ft) < 2147483648.0f))) {
    s = D_TextureCoord(s_over_z, z, adjust[0], low, high[0]);
    t = D_TextureCoord(t_over_z, z, adjust[1], low, high[1]);
    return;
  }
  const int64_t cs = static_cast<int64_t>(adjust[0]) + static_cast<int32_t>(fs);
  const int64_t ct = static_cast<int64_t>(adjust[1]) + static_cast<int32_t>(ft);
  s = static_cast<int32_t>(cs > high[0] ? high[0] : (cs < low ? low : cs));
  t = static_cast<int32_t>(ct > high[1] ? high[1] : (ct < low ? low : ct));
}

// The brush entity a surface belongs to becomes current for drawing it.
void D_EnterSurfaceEntity(edge_surface* s) {
  currententity = s->entity;
  vector3 local;
  const vector3 origin{currententity->origin[0], currententity->origin[1], currententity->origin[2]};
  VectorSub(view_origin, origin, local);
  R_ViewSpaceVector(local, view_space_origin);
  R_EnterBrushEntitySpace();
}

void D_LeaveSurfaceEntity() {
  currententity = &client_entities[0];
  view_space_origin = world_view_space_origin;
  view_forward = world_view_forward;
  view_right = world_view_right;
  view_up = world_view_up;
  model_origin = world_model_origin;
  R_BuildFrustumPlanes();
}

// What a span drawer reads for one surface, copied once: the drawers store bytes,
// which may alias any global, so values read through globals would be reloaded
// after every run.
struct span_surface {
  byte* frame;
  int32_t row_bytes;
  const byte* block;
  uint32_t width;
  int32_t adjust[2];  // s, t
  int32_t extent[2];
  const byte* const* rows;  // texture rows, for D_TexturedRun
};

// The rows of the texture block being drawn: a load in place of a multiply per
// pixel. Blocks of ordinary faces are at most 256 rows (their extent limit); a
// taller one is drawn indexed.
constexpr int TEXTURE_ROWS = 1024;
const byte* texture_rows[TEXTURE_ROWS];

// Perspective-correct spans with an exact divide every `run` pixels and linear
// 16.16 steps between; `Draw` writes one run.
template <int RUN, int SHIFT,
          void (*Draw)(const span_surface&, byte*, int, int32_t, int32_t, int32_t, int32_t), int32_t MASK>
void D_DrawPerspectiveSpans(span* list) {
  const span_surface f{
      frame_buffer,         frame_row_bytes,      texture_block, static_cast<uint32_t>(texture_width),
      {s_adjust, t_adjust}, {s_extent, t_extent}, texture_rows};
  const float sdivz_step_u = s_over_z_step_u, tdivz_step_u = t_over_z_step_u, zi_step = zi_step_u;
  const float sdivz_run = sdivz_step_u * RUN;
  const float tdivz_run = tdivz_step_u * RUN;
  const float zi_run = zi_step * RUN;
  for (span* sp = list; sp; sp = sp->next) {
    byte* dest = f.frame + sp->v * f.row_bytes + sp->u;
    int remaining = sp->count;
    const float du = static_cast<float>(sp->u);
    const float dv = static_cast<float>(sp->v);
    float sdivz = s_over_z_origin + dv * s_over_z_step_v + du * sdivz_step_u;
    float tdivz = t_over_z_origin + dv * t_over_z_step_v + du * tdivz_step_u;
    float zi = zi_origin + dv * zi_step_v + du * zi_step;
    float z = 65536.0f / zi;
    int32_t s, t;
    D_TextureCoords(sdivz, tdivz, z, f.adjust, 0, f.extent, s, t);
    do {
      const int n = remaining < RUN ? remaining : RUN;
      remaining -= n;
      int32_t s_next, t_next, s_step = 0, t_step = 0;
      if (remaining) {
        sdivz += sdivz_run;
        tdivz += tdivz_run;
        zi += zi_run;
        z = 65536.0f / zi;
        D_TextureCoords(sdivz, tdivz, z, f.adjust, RUN, f.extent, s_next, t_next);
        s_step = (s_next - s) >> SHIFT;
        t_step = (t_next - t) >> SHIFT;
      } else {
        const float spread = static_cast<float>(n - 1);
        sdivz += sdivz_step_u * spread;
        tdivz += tdivz_step_u * spread;
        zi += zi_step * spread;
        z = 65536.0f / zi;
        D_TextureCoords(sdivz, tdivz, z, f.adjust, RUN, f.extent, s_next, t_next);
        if (n > 1) {
          s_step = (s_next - s) / (n - 1);
          t_step = (t_next - t) / (n - 1);
        }
      }
      if (MASK) {
        s &= MASK;
        t &= MASK;
      }
      Draw(f, dest, n, s, t, s_step, t_step);
      dest += n;
      s = s_next;
      t = t_next;
    } while (remaining > 0);
  }
}

// One run of textured pixels, indexed: for a face with no texels (a negative
// extent, where coordinates may wrap) or a block taller than the row table.
inline void D_TexturedRunIndexed(const span_surface& f, byte* dest, int n, int32_t s, int32_t t,
                                 int32_t s_step, int32_t t_step) {
  uint32_t us = static_cast<uint32_t>(s), ut = static_cast<uint32_t>(t);
  const uint32_t ss = static_cast<uint32_t>(s_step), ts = static_cast<uint32_t>(t_step);
  for (int i = 0; i < n; i++) {
    dest[i] = f.block[(us >> 16) + (ut >> 16) * f.width];
    us += ss;
    ut += ts;
  }
}

// One run of textured pixels. Every coordinate of a run lies between its clamped
// ends, so t >> 16 is a row of the block and the row table stands in for the
// multiply by the width.
inline void D_TexturedRun(const span_surface& f, byte* dest, int n, int32_t s, int32_t t, int32_t s_step,
                          int32_t t_step) {
  const byte* const* rows = f.rows;
  uint32_t us = static_cast<uint32_t>(s), ut = static_cast<uint32_t>(t);
  const uint32_t ss = static_cast<uint32_t>(s_step), ts = static_cast<uint32_t>(t_step);
  if (n == TEXTURED_RUN) {
#pragma GCC unroll 8
    for (int i = 0; i < TEXTURED_RUN; i++) {
      dest[i] = rows[ut >> 16][us >> 16];
      us += ss;
      ut += ts;
    }
    return;
  }
  for (int i = 0; i < n; i++) {
    dest[i] = rows[ut >> 16][us >> 16];
    us += ss;
    ut += ts;
  }
}

#if defined(__SSE2__)
// Textured spans with SSE2, for the host: the same arithmetic as
// D_DrawPerspectiveSpans with D_TexturedRun, lane by lane. A vector holds the
// s/z, t/z (or s, t) of two span points, lanes 0-1 and 2-3, and 1/z fills
// another, so the ends of two runs cost one divide and one multiply, convert
// together and are checked against their clamps at once. Texel offsets,
// (t >> 16) x width + (s >> 16), come from vectors of (s, t) pairs packed to
// 16-bit words and multiplied pairwise with (1, width), two runs at a time.
struct vector_span_surface {
  __m128 step_u;    // s/z and t/z across a pixel, twice
  __m128 run_step;  // and across a run
  __m128 zi_run;    // 1/z across a run, in every lane
  __m128i adjust;   // s_adjust, t_adjust, twice
  // A point's w (the truncated product) is inside its clamps [low, extent] when
  // w + adjust - low, taken unsigned, is at most extent - low: as signed values
  // with the top bit flipped, (w + to_biased) > biased_high means outside. Index
  // 0 is for a span's start (low 0), 1 for the end of a run (low RUN).
  __m128i to_biased[2];
  __m128i biased_high[2];
  __m128i width_pairs;  // words (1, width) in every lane
};

// Whether the vector drawer gives exactly the portable drawer's pixels here. The
// in-range test above wraps at 2^32: it is exact when adjust > extent - 2^31 (a
// wrapped sum, or the converter's 0x80000000 for a product out of the int range
// or not a number, then lands above the range). Texel columns and rows are below
// 2^15 for any extent; the width must be a positive 16-bit word and every texel
// offset below 2^16 (a surface-cache block is at most 256 x 256).
bool D_VectorSpansFit() {
  if (texture_width <= 0 || texture_width >= 32768 || s_extent < TEXTURED_RUN || t_extent < TEXTURED_RUN)
    return false;
  const int64_t last_offset = static_cast<int64_t>(t_extent >> 16) * texture_width + (s_extent >> 16);
  return last_offset < 65536 &&
         static_cast<int64_t>(s_adjust) > static_cast<int64_t>(s_extent) - (int64_t{1} << 31) &&
         static_cast<int64_t>(t_adjust) > static_cast<int64_t>(t_extent) - (int64_t{1} << 31);
}

inline __m128i D_Pairs(int32_t a, int32_t b) { return _mm_setr_epi32(a, b, a, b); }

// The clamped (s, t) of two span points whose s/z, t/z are in over_z and whose
// 1/z are lanes 0 and 2 of zis; at = 0 for a span's start, 1 for run ends (their
// low clamps 0 and RUN).
inline __m128i D_VectorCoords(__m128 over_z, __m128 zis, const vector_span_surface& v, const span_surface& f,
                              int at) {
  const __m128i whole = _mm_cvttps_epi32(_mm_mul_ps(over_z, _mm_div_ps(_mm_set1_ps(65536.0f), zis)));
  if (!_mm_movemask_epi8(_mm_cmpgt_epi32(_mm_add_epi32(whole, v.to_biased[at]), v.biased_high[at])))
    return _mm_add_epi32(whole, v.adjust);
  // A clamp applies, or a product left the int range: the exact rule.
  alignas(16) float o[4], zi[4];
  alignas(16) int32_t c[4];
  _mm_store_ps(o, over_z);
  _mm_store_ps(zi, zis);
  const int low = at ? TEXTURED_RUN : 0;
  D_TextureCoords(o[0], o[1], 65536.0f / zi[0], f.adjust, low, f.extent, c[0], c[1]);
  D_TextureCoords(o[2], o[3], 65536.0f / zi[2], f.adjust, low, f.extent, c[2], c[3]);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(c));
}

// The texel offsets of (s, t) pairs a and b, lanes 0-1 and 2-3 of each: offsets
// below 2^16, each the low word of its lane, in the order a's two, b's two.
inline __m128i D_VectorOffsets(__m128i a, __m128i b, __m128i width_pairs) {
  return _mm_madd_epi16(_mm_packs_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16)), width_pairs);
}

// Writes the n (1 to 8; 8 when FULL) pixels of a run from (s, t) in lanes 0 and 1
// of st, stepping by the same lanes of step.
template <bool FULL>
inline void D_VectorRun(const byte* block, byte* dest, int n, __m128i st, __m128i step, __m128i width_pairs) {
  __m128i two_steps = _mm_add_epi32(step, step);
  two_steps = _mm_unpacklo_epi64(two_steps, two_steps);
  const __m128i p01 = _mm_unpacklo_epi64(st, _mm_add_epi32(st, step));  // pixels 0 and 1
  const __m128i p23 = _mm_add_epi32(p01, two_steps);
  const __m128i p45 = _mm_add_epi32(p23, two_steps);
  const __m128i p67 = _mm_add_epi32(p45, two_steps);
  const __m128i offsets03 = D_VectorOffsets(p01, p23, width_pairs);
  const __m128i offsets47 = D_VectorOffsets(p45, p67, width_pairs);
  switch (FULL ? TEXTURED_RUN : n) {
    case 8: dest[7] = block[_mm_extract_epi16(offsets47, 6)]; [[fallthrough]];
    case 7: dest[6] = block[_mm_extract_epi16(offsets47, 4)]; [[fallthrough]];
    case 6: dest[5] = block[_mm_extract_epi16(offsets47, 2)]; [[fallthrough]];
    case 5: dest[4] = block[_mm_extract_epi16(offsets47, 0)]; [[fallthrough]];
    case 4: dest[3] = block[_mm_extract_epi16(offsets03, 6)]; [[fallthrough]];
    case 3: dest[2] = block[_mm_extract_epi16(offsets03, 4)]; [[fallthrough]];
    case 2: dest[1] = block[_mm_extract_epi16(offsets03, 2)]; [[fallthrough]];
    case 1: dest[0] = block[_mm_extract_epi16(offsets03, 0)]; [[fallthrough]];
    default: break;
  }
}

// Pixels i and i + 1 of two runs from offsets in the order first run's pixel i,
// second run's pixel i, then both runs' pixel i + 1.
inline void D_VectorPixelPairs(const byte* block, byte* first, byte* second, int i, __m128i offsets) {
  first[i] = block[_mm_extract_epi16(offsets, 0)];
  second[i] = block[_mm_extract_epi16(offsets, 2)];
  first[i + 1] = block[_mm_extract_epi16(offsets, 4)];
  second[i + 1] = block[_mm_extract_epi16(offsets, 6)];
}

// Writes two whole runs, the second at dest + RUN: their starts and steps are
// lanes 0-1 and 2-3 of starts and steps, so each vector steps a pixel of both.
inline void D_VectorRunPair(const byte* block, byte* dest, __m128i starts, __m128i steps,
                            __m128i width_pairs) {
  const __m128i q1 = _mm_add_epi32(starts, steps);
  const __m128i q2 = _mm_add_epi32(q1, steps);
  const __m128i q3 = _mm_add_epi32(q2, steps);
  const __m128i q4 = _mm_add_epi32(q3, steps);
  const __m128i q5 = _mm_add_epi32(q4, steps);
  const __m128i q6 = _mm_add_epi32(q5, steps);
  const __m128i q7 = _mm_add_epi32(q6, steps);
  byte* const second = dest + TEXTURED_RUN;
  D_VectorPixelPairs(block, dest, second, 0, D_VectorOffsets(starts, q1, width_pairs));
  D_VectorPixelPairs(block, dest, second, 2, D_VectorOffsets(q2, q3, width_pairs));
  D_VectorPixelPairs(block, dest, second, 4, D_VectorOffsets(q4, q5, width_pairs));
  D_VectorPixelPairs(block, dest, second, 6, D_VectorOffsets(q6, q7, width_pairs));
}

void D_DrawTexturedSpansVector(span* list) {
  static_assert(TEXTURED_RUN == 8, "the vector drawer writes runs of 8 pixels");
  const span_surface f{
      frame_buffer,         frame_row_bytes,      texture_block, static_cast<uint32_t>(texture_width),
      {s_adjust, t_adjust}, {s_extent, t_extent}, nullptr};
  constexpr uint32_t FLIP = 0x80000000u;
  vector_span_surface v;
  v.step_u = _mm_setr_ps(s_over_z_step_u, t_over_z_step_u, s_over_z_step_u, t_over_z_step_u);
  const float s_run = s_over_z_step_u * TEXTURED_RUN, t_run = t_over_z_step_u * TEXTURED_RUN;
  v.run_step = _mm_setr_ps(s_run, t_run, s_run, t_run);
  v.zi_run = _mm_set1_ps(zi_step_u * TEXTURED_RUN);
  v.adjust = D_Pairs(s_adjust, t_adjust);
  for (int at = 0; at < 2; at++) {
    const uint32_t low = at ? TEXTURED_RUN : 0;
    v.to_biased[at] = D_Pairs(static_cast<int32_t>(static_cast<uint32_t>(s_adjust) - low + FLIP),
                              static_cast<int32_t>(static_cast<uint32_t>(t_adjust) - low + FLIP));
    v.biased_high[at] = D_Pairs(static_cast<int32_t>((static_cast<uint32_t>(s_extent) - low) ^ FLIP),
                                static_cast<int32_t>((static_cast<uint32_t>(t_extent) - low) ^ FLIP));
  }
  v.width_pairs = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(texture_width) << 16 | 1u));
  const float zi_step = zi_step_u;

  for (span* sp = list; sp; sp = sp->next) {
    byte* dest = f.frame + sp->v * f.row_bytes + sp->u;
    int remaining = sp->count;
    const float du = static_cast<float>(sp->u);
    const float dv = static_cast<float>(sp->v);
    const float sdivz = s_over_z_origin + dv * s_over_z_step_v + du * s_over_z_step_u;
    const float tdivz = t_over_z_origin + dv * t_over_z_step_v + du * t_over_z_step_u;
    // The last point reached, twice, and its (s, t), twice.
    __m128 over_z = _mm_setr_ps(sdivz, tdivz, sdivz, tdivz);
    __m128 zis = _mm_set1_ps(zi_origin + dv * zi_step_v + du * zi_step);
    __m128i st = D_VectorCoords(over_z, zis, v, f, 0);
    // Runs with pixels after them, two at a time: each float step stays its own
    // add, so the second end is the first plus one run, as one at a time.
    for (; remaining > 2 * TEXTURED_RUN; remaining -= 2 * TEXTURED_RUN, dest += 2 * TEXTURED_RUN) {
      const __m128 first = _mm_add_ps(over_z, v.run_step);
      over_z = _mm_add_ps(first, v.run_step);
      const __m128 zi_first = _mm_add_ps(zis, v.zi_run);
      zis = _mm_add_ps(zi_first, v.zi_run);
      const __m128i ends = D_VectorCoords(_mm_shuffle_ps(first, over_z, _MM_SHUFFLE(1, 0, 1, 0)),
                                          _mm_shuffle_ps(zi_first, zis, _MM_SHUFFLE(0, 0, 0, 0)), v, f, 1);
      const __m128i starts = _mm_unpacklo_epi64(st, ends);
      D_VectorRunPair(f.block, dest, starts, _mm_srai_epi32(_mm_sub_epi32(ends, starts), 3), v.width_pairs);
      st = _mm_unpackhi_epi64(ends, ends);
    }
    if (remaining > TEXTURED_RUN) {
      over_z = _mm_add_ps(over_z, v.run_step);
      zis = _mm_add_ps(zis, v.zi_run);
      const __m128i next = D_VectorCoords(over_z, zis, v, f, 1);
      D_VectorRun<true>(f.block, dest, TEXTURED_RUN, st, _mm_srai_epi32(_mm_sub_epi32(next, st), 3),
                        v.width_pairs);
      st = next;
      remaining -= TEXTURED_RUN;
      dest += TEXTURED_RUN;
    }
    // The last run: its end is the span's last pixel.
    __m128i step = _mm_setzero_si128();
    if (remaining > 1) {
      const __m128 spread = _mm_set1_ps(static_cast<float>(remaining - 1));
      over_z = _mm_add_ps(over_z, _mm_mul_ps(v.step_u, spread));
      zis = _mm_add_ps(zis, _mm_mul_ps(_mm_set1_ps(zi_step), spread));
      alignas(16) int32_t ends[4], starts[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(ends), D_VectorCoords(over_z, zis, v, f, 1));
      _mm_store_si128(reinterpret_cast<__m128i*>(starts), st);
      step = D_Pairs((ends[0] - starts[0]) / (remaining - 1), (ends[1] - starts[1]) / (remaining - 1));
    }
    D_VectorRun<false>(f.block, dest, remaining, st, step, v.width_pairs);
  }
}
#endif

const int32_t* turbulent_table;

inline void D_TurbulentPixels(const span_surface& f, byte* dest, int n, int32_t s, int32_t t, int32_t s_step,
                              int32_t t_step) {
  const int32_t* table = turbulent_table;
  const byte* block = f.block;
  for (int i = 0; i < n; i++) {
    const int row = ((t + table[(s >> 16) & 127]) >> 16) & 63;
    const int column = ((s + table[(t >> 16) & 127]) >> 16) & 63;
    dest[i] = block[row * TURBULENT_SIZE + column];
    s += s_step;
    t += t_step;
  }
}

// The offsets of a surface's depth values across eight pixels, in the order
// D_WriteDepthRun pairs them into words: even[i] is pixel 2i, odd[i] pixel 2i + 1.
struct depth_offsets {
  uint32_t even[4];
  uint32_t odd[4];
};

void D_DepthOffsets(int32_t step, depth_offsets& o) {
  const uint32_t st = static_cast<uint32_t>(step);
  for (uint32_t i = 0; i < 4; i++) {
    o.even[i] = 2 * i * st;
    o.odd[i] = (2 * i + 1) * st;
  }
}

// The 32-bit word holding the depths of two neighbouring pixels (16.16 values a
// and b): the first entry goes to the lower address.
inline uint32_t D_DepthPair(uint32_t a, uint32_t b) {
  if constexpr (std::endian::native == std::endian::little)
    return (a >> 16) | (b & 0xFFFF0000u);
  else
    return (a & 0xFFFF0000u) | (b >> 16);
}

// Writes the depths of pixels whose 16.16 values run from value by step; the
// values are known to stay in range for the whole span. Eight entries go out as
// four words from one value, each pixel's offset taken from the surface's table,
// so the compiler can form the eight together.
inline void D_WriteDepthRun(int16_t* depth, int count, int32_t value, int32_t step, const depth_offsets& o) {
  uint32_t v = static_cast<uint32_t>(value);
  const uint32_t st = static_cast<uint32_t>(step);
  for (; count >= 8; count -= 8, depth += 8) {
    uint32_t words[4];
    for (int i = 0; i < 4; i++) words[i] = D_DepthPair(v + o.even[i], v + o.odd[i]);
    std::memcpy(depth, words, sizeof words);
    v += 8 * st;
  }
  for (; count >= 2; count -= 2, depth += 2) {
    const uint32_t word = D_DepthPair(v, v + st);
    std::memcpy(depth, &word, sizeof word);
    v += 2 * st;
  }
  if (count) *depth = static_cast<int16_t>(static_cast<int32_t>(v) >> 16);
}

#if defined(__SSE2__)
// D_WriteDepthRun with SSE2, for the host: sixteen entries from four vectors of
// values, each shifted and packed to 16 bits (a value >> 16 always fits, so the
// saturating pack changes nothing). steps holds 0, 1, 2 and 3 steps.
inline void D_WriteDepthRunVector(int16_t* depth, int count, int32_t value, int32_t step, __m128i steps) {
  const uint32_t st = static_cast<uint32_t>(step);
  const __m128i four = _mm_set1_epi32(static_cast<int32_t>(4 * st));
  const __m128i sixteen = _mm_set1_epi32(static_cast<int32_t>(16 * st));
  __m128i a = _mm_add_epi32(_mm_set1_epi32(value), steps);
  __m128i b = _mm_add_epi32(a, four);
  __m128i c = _mm_add_epi32(b, four);
  __m128i d = _mm_add_epi32(c, four);
  for (; count >= 16; count -= 16, depth += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(depth),
                     _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(depth + 8),
                     _mm_packs_epi32(_mm_srai_epi32(c, 16), _mm_srai_epi32(d, 16)));
    a = _mm_add_epi32(a, sixteen);
    b = _mm_add_epi32(b, sixteen);
    c = _mm_add_epi32(c, sixteen);
    d = _mm_add_epi32(d, sixteen);
  }
  if (count >= 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(depth),
                     _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)));
    a = c;
    count -= 8;
    depth += 8;
  }
  // The rest, one entry at a time from the next value.
  uint32_t rest = static_cast<uint32_t>(_mm_cvtsi128_si32(a));
  for (int i = 0; i < count; i++, rest += st)
    depth[i] = static_cast<int16_t>(static_cast<int32_t>(rest) >> 16);
}
#endif

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

void D_InitRasterizer() {
  Cvar_RegisterVariable(&d_subdiv16);
  Cvar_RegisterVariable(&d_mipcap);
  Cvar_RegisterVariable(&d_mipscale);
  r_pixbytes = 1;
  mesh_subdivide_far = 1;
  mesh_scale = 1.0f;
}

void D_PrepareFrame() {
  if (underwater_warp) {
    frame_buffer = warp_buffer;
    frame_row_bytes = WARP_BUFFER_WIDTH;
  } else {
    frame_buffer = vid.frame_buffer;
    frame_row_bytes = vid.row_bytes;
  }
  surface_cache_initial_rover = surface_cache_rover;
  surface_cache_wrapped = 0;
  int cap = SaturateToInt(static_cast<double>(d_mipcap.value));
  if (cap < 0) cap = 0;
  if (cap > MIP_LEVELS - 1) cap = MIP_LEVELS - 1;
  min_mip_level = cap;
  for (int i = 0; i < MIP_THRESHOLD_COUNT; i++) mip_thresholds[i] = MIP_BASE_THRESHOLDS[i] * d_mipscale.value;
  span_drawer = D_DrawTexturedSpans;
}

void D_RecomputeViewScales() {
  const int stride = underwater_warp ? WARP_BUFFER_WIDTH : vid.row_bytes;
  mip_scale_factor = x_scale > y_scale ? x_scale : y_scale;
  depth_row_bytes = 2 * vid.width;
  depth_row_length = vid.width;

  const int width = r_view.view_rect.width;
  particle_min_size = width / 320;
  if (particle_min_size < 1) particle_min_size = 1;
  particle_max_size = static_cast<int32_t>(static_cast<float>(width) / 80.0f + 0.5f);
  if (particle_max_size < 1) particle_max_size = 1;
  particle_size_shift = 8 - static_cast<int32_t>(static_cast<float>(width) / 320.0f + 0.5f);
  particle_y_shift = pixel_aspect > 1.4f ? 1 : 0;
  particle_left = r_view.view_rect.x;
  particle_top = r_view.view_rect.y;
  particle_right = r_view.right - particle_max_size;
  particle_bottom = r_view.bottom - (particle_max_size << particle_y_shift);

  const int rows = vid.height < VID_MAX_HEIGHT ? vid.height : VID_MAX_HEIGHT;
  for (int i = 0; i < rows; i++) {
    frame_rows[i] = i * stride;
    depth_rows[i] = depth_buffer ? depth_buffer + i * depth_row_length : nullptr;
  }
  D_PatchStub();
}

int D_MipLevelForScale(float scale) {
  int level;
  if (scale >= mip_thresholds[0])
    level = 0;
  else if (scale >= mip_thresholds[1])
    level = 1;
  else if (scale >= mip_thresholds[2])
    level = 2;
  else
    level = 3;
  return level < min_mip_level ? min_mip_level : level;
}

// ---------------------------------------------------------------------------
// The surface driver

void D_RasterizeSurfaces() {
  currententity = &client_entities[0];
  R_ViewSpaceVector(model_origin, view_space_origin);
  world_view_space_origin = view_space_origin;

  if (r_drawflat.value != 0) {
    for (edge_surface* s = &surfaces[BACKGROUND_SURFACE]; s < next_surface; s++) {
      if (!s->spans) continue;
      zi_origin = s->zi_origin;
      zi_step_u = s->zi_step_u;
      zi_step_v = s->zi_step_v;
      D_FillSpansSolid(s->spans, static_cast<int>(reinterpret_cast<uintptr_t>(s->face) & 0xFF));
      D_WriteSpanDepths(s->spans);
    }
    return;
  }

  for (edge_surface* s = &surfaces[BACKGROUND_SURFACE]; s < next_surface; s++) {
    if (!s->spans) continue;
    polygons_drawn++;
    zi_origin = s->zi_origin;
    zi_step_u = s->zi_step_u;
    zi_step_v = s->zi_step_v;

    if (s->flags & SURF_DRAWSKY) {
      if (!sky_composed) R_ComposeSky();
      D_DrawSkySpans(s->spans);
      D_WriteSpanDepths(s->spans);
    } else if (s->flags & SURF_DRAWBACKGROUND) {
      zi_step_u = zi_step_v = 0;
      zi_origin = -0.9f;
      D_FillSpansSolid(s->spans, SaturateToInt(static_cast<double>(r_clearcolor.value)) & 0xFF);
      D_WriteSpanDepths(s->spans);
    } else if (s->flags & SURF_DRAWTURB) {
      surface* face = s->face;
      mip_level = 0;
      texture_block = Texture_Pixels(face->mapping->texture, 0);
      texture_width = TURBULENT_SIZE;
      if (s->in_submodel) D_EnterSurfaceEntity(s);
      D_SurfaceGradients(face);
      D_DrawTurbulentSpans(s->spans);
      D_WriteSpanDepths(s->spans);
      if (s->in_submodel) D_LeaveSurfaceEntity();
    } else {
      surface* face = s->face;
      if (s->in_submodel) D_EnterSurfaceEntity(s);
      mip_level = D_MipLevelForScale(s->nearest_inverse_z * mip_scale_factor * face->mapping->mip_bias);
      surface_cache_block* block = D_FetchSurfaceBlock(face, mip_level);
      texture_block = Surface_BlockPixels(block);
      texture_width = block->width;
      D_SurfaceGradients(face);
      span_drawer(s->spans);
      D_WriteSpanDepths(s->spans);
      if (s->in_submodel) D_LeaveSurfaceEntity();
    }
  }
}

void D_SurfaceGradients(surface* face) {
  const float m = 1.0f / static_cast<float>(1 << mip_level);
  const texture_mapping* mapping = face->mapping;
  const vector3 s_axis{mapping->axes[0][0], mapping->axes[0][1], mapping->axes[0][2]};
  const vector3 t_axis{mapping->axes[1][0], mapping->axes[1][1], mapping->axes[1][2]};
  vector3 sv, tv;
  R_ViewSpaceVector(s_axis, sv);
  R_ViewSpaceVector(t_axis, tv);

  const float a = x_scale_inverse * m;
  s_over_z_step_u = sv.x * a;
  t_over_z_step_u = tv.x * a;
  const float b = y_scale_inverse * m;
  s_over_z_step_v = -sv.y * b;
  t_over_z_step_v = -tv.y * b;
  s_over_z_origin = sv.z * m - x_centre * s_over_z_step_u - y_centre * s_over_z_step_v;
  t_over_z_origin = tv.z * m - x_centre * t_over_z_step_u - y_centre * t_over_z_step_v;

  vector3 o;
  ScaleVector(view_space_origin, m, o);
  const int s_mins = ShiftRightArithmetic(ShiftLeftWrapping(face->texture_mins[0], 16), mip_level);
  const int t_mins = ShiftRightArithmetic(ShiftLeftWrapping(face->texture_mins[1], 16), mip_level);
  const int s_base = SaturateToInt(static_cast<double>(VectorDot(o, sv) * 65536.0f + 0.5f));
  const int t_base = SaturateToInt(static_cast<double>(VectorDot(o, tv) * 65536.0f + 0.5f));
  s_adjust = SaturateToInt(static_cast<double>(static_cast<float>(static_cast<int64_t>(s_base) - s_mins) +
                                               mapping->axes[0][3] * 65536.0f * m));
  t_adjust = SaturateToInt(static_cast<double>(static_cast<float>(static_cast<int64_t>(t_base) - t_mins) +
                                               mapping->axes[1][3] * 65536.0f * m));
  s_extent = ShiftRightArithmetic(ShiftLeftWrapping(face->extents[0], 16), mip_level) - 1;
  t_extent = ShiftRightArithmetic(ShiftLeftWrapping(face->extents[1], 16), mip_level) - 1;
}

// ---------------------------------------------------------------------------
// Span drawers

void D_FillSpansSolid(span* list, int colour) {
  for (span* sp = list; sp; sp = sp->next)
    std::memset(frame_buffer + sp->v * frame_row_bytes + sp->u, colour, static_cast<std::size_t>(sp->count));
}

bool D_HostFormDrawsTexturedSpans() {
#if defined(__SSE2__)
  return !d_portable_spans && D_VectorSpansFit();
#else
  return false;
#endif
}

bool D_HostFormDrawsSpanDepths() {
#if defined(__SSE2__)
  return !d_portable_spans;
#else
  return false;
#endif
}

void D_DrawTexturedSpans(span* list) {
#if defined(__SSE2__)
  if (D_HostFormDrawsTexturedSpans()) {
    d_host_form_runs[HOST_FORM_TEXTURED_SPANS]++;
    D_DrawTexturedSpansVector(list);
    return;
  }
#endif
  const int rows = t_extent < 0 || s_extent < 0 ? 0 : (t_extent >> 16) + 1;
  if (rows == 0 || rows > TEXTURE_ROWS) {
    D_DrawPerspectiveSpans<TEXTURED_RUN, 3, D_TexturedRunIndexed, 0>(list);
    return;
  }
  const byte* row = texture_block;
  for (int i = 0; i < rows; i++, row += texture_width) texture_rows[i] = row;
  D_DrawPerspectiveSpans<TEXTURED_RUN, 3, D_TexturedRun, 0>(list);
}

void D_DrawTurbulentSpans(span* list) {
  turbulent_table = turbulence_sine + (SaturateToInt(cl.time * 20) & 127);
  D_DrawPerspectiveSpans<TURBULENT_RUN, 4, D_TurbulentPixels, 0x7FFFFF>(list);
}

void D_ScreenToSkyCoords(float x, float y, int32_t& s, int32_t& t) {
  const double width = r_view.view_rect.width, height = r_view.view_rect.height;
  const double m = width > height ? width : height;
  const double a = 8192.0 * (static_cast<double>(x) - (vid.width / 2)) / m;
  const double b = 8192.0 * ((vid.height / 2) - static_cast<double>(y)) / m;
  vector3 d;
  for (int i = 0; i < 3; i++)
    d[i] = static_cast<float>(4096.0 * view_forward[i] + a * view_right[i] + b * view_up[i]);
  d.z *= 3;
  NormaliseVector(d);
  const float base = sky_time * sky_speed;
  s = SaturateToInt(static_cast<double>((base + 378.0f * d.x) * 65536.0f));
  t = SaturateToInt(static_cast<double>((base + 378.0f * d.y) * 65536.0f));
}

void D_DrawSkySpans(span* list) {
  for (span* sp = list; sp; sp = sp->next) {
    byte* dest = frame_buffer + sp->v * frame_row_bytes + sp->u;
    int u = sp->u;
    const float v = static_cast<float>(sp->v);
    int remaining = sp->count;
    int32_t s, t;
    D_ScreenToSkyCoords(static_cast<float>(u), v, s, t);
    do {
      const int n = remaining < SKY_RUN ? remaining : SKY_RUN;
      remaining -= n;
      int32_t s_next = s, t_next = t, s_step = 0, t_step = 0;
      if (remaining) {
        D_ScreenToSkyCoords(static_cast<float>(u + SKY_RUN), v, s_next, t_next);
        s_step = static_cast<int32_t>(static_cast<uint32_t>(s_next) - static_cast<uint32_t>(s)) >> 5;
        t_step = static_cast<int32_t>(static_cast<uint32_t>(t_next) - static_cast<uint32_t>(t)) >> 5;
      } else if (n > 1) {
        D_ScreenToSkyCoords(static_cast<float>(u + n - 1), v, s_next, t_next);
        s_step = static_cast<int32_t>(static_cast<uint32_t>(s_next) - static_cast<uint32_t>(s)) / (n - 1);
        t_step = static_cast<int32_t>(static_cast<uint32_t>(t_next) - static_cast<uint32_t>(t)) / (n - 1);
      }
      uint32_t ss = static_cast<uint32_t>(s), tt = static_cast<uint32_t>(t);
      for (int i = 0; i < n; i++) {
        dest[i] = sky_pixels[((tt >> 16) & 127) * SKY_ROW + ((ss >> 16) & 127)];
        ss += static_cast<uint32_t>(s_step);
        tt += static_cast<uint32_t>(t_step);
      }
      dest += n;
      u += n;
      s = s_next;
      t = t_next;
    } while (remaining > 0);
  }
}

void D_WriteSpanDepths(span* list) {
  const float step_f = zi_step_u * 32768.0f * 65536.0f;
  const int32_t step = SaturateToInt(static_cast<double>(step_f));
  depth_offsets offsets;
  D_DepthOffsets(step, offsets);
#if defined(__SSE2__)
  const bool vector_form = D_HostFormDrawsSpanDepths();
  uint32_t vector_spans = 0;
  const uint32_t st = static_cast<uint32_t>(step);
  const __m128i steps =
      _mm_setr_epi32(0, static_cast<int32_t>(st), static_cast<int32_t>(2 * st), static_cast<int32_t>(3 * st));
#endif
  for (span* sp = list; sp; sp = sp->next) {
    int16_t* depth = depth_buffer + sp->v * depth_row_length + sp->u;
    const double zi = static_cast<double>(zi_origin) + sp->v * static_cast<double>(zi_step_v) +
                      sp->u * static_cast<double>(zi_step_u);
    const double first = zi * 32768.0 * 65536.0;
    const double last = first + static_cast<double>(step) * (sp->count - 1);
    // A surface nearer than one unit gives values past the int range: those are
    // saturated pixel by pixel instead of wrapping.
    if (first < 2147483647.0 && first > -2147483648.0 && last < 2147483647.0 && last > -2147483648.0) {
#if defined(__SSE2__)
      if (vector_form) {
        vector_spans++;
        D_WriteDepthRunVector(depth, sp->count, static_cast<int32_t>(first), step, steps);
        continue;
      }
#endif
      D_WriteDepthRun(depth, sp->count, static_cast<int32_t>(first), step, offsets);
      continue;
    }
    int64_t value = SaturateToInt(first);
    for (int i = 0; i < sp->count; i++) {
      const int32_t clamped =
          value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value));
      depth[i] = static_cast<int16_t>(clamped >> 16);
      value += step;
    }
  }
#if defined(__SSE2__)
  d_host_form_runs[HOST_FORM_SPAN_DEPTHS] += vector_spans;
#endif
}

// ---------------------------------------------------------------------------
// The underwater warp

void D_UnderwaterWarp() {
  const view_rectangle& screen = screen_view_rectangle;
  const int W = screen.width, H = screen.height;
  const int w = r_view.view_rect.width, h = r_view.view_rect.height;
  if (W <= 0 || H <= 0 || W + 6 > WARP_COLUMN_TABLE || H + 6 > WARP_ROW_TABLE) return;

  const byte* rows[WARP_ROW_TABLE];
  int columns[WARP_COLUMN_TABLE];
  const float hf = static_cast<float>(h), wf = static_cast<float>(w);
  for (int i = 0; i < H + 6; i++) {
    int r = static_cast<int>(static_cast<float>(i) * (hf / static_cast<float>(H)) * hf / (hf + 6));
    if (r > h - 1) r = h - 1;
    rows[i] = frame_buffer + WARP_BUFFER_WIDTH * (r_view.view_rect.y + r);
  }
  for (int j = 0; j < W + 6; j++) {
    int c = static_cast<int>(static_cast<float>(j) * (wf / static_cast<float>(W)) * wf / (wf + 6));
    if (c > w - 1) c = w - 1;
    columns[j] = r_view.view_rect.x + c;
  }
  const int32_t* k = warp_offsets + (SaturateToInt(cl.time * 20) & 127);
  for (int i = 0; i < H; i++) {
    byte* dest = vid.frame_buffer + (screen.y + i) * vid.row_bytes + screen.x;
    const int* column = columns + k[i];
    for (int j = 0; j < W; j++) dest[j] = rows[i + k[j]][column[j]];
  }
}

void D_EnableZWrites() {}
void D_LockBackBuffer() {}
void D_UnlockBackBuffer() {}
void D_UpdateRectsStub() {}
void D_PatchStub() {}
