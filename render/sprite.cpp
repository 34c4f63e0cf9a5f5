// Sprites: frame choice, the plane of each orientation type, the quadrilateral
// clipped against the frustum and projected, and its perspective-correct drawing.
#include "render/sprite.h"

#include <cmath>
#include <cstddef>

#include "client/client.h"
#include "core/console.h"
#include "platform/ps2/sys.h"
#include "render/alias.h"
#include "render/model.h"
#include "render/model_sprite.h"
#include "render/rasterizer.h"
#include "render/renderer.h"

// Draws the current entity's sprite. R_DrawSprite picks the frame and builds the up, right and
// forward axes for the header's type. R_SetupAndDrawSprite lays the frame's quadrilateral in the
// world, clips it plane by plane between the two sprite_polygon buffers and projects it.
// D_RasterizeSprite turns the screen polygon into spans. sprite_state carries frame, axes and
// points between them, and rasterizing runs in a fixed order: gradients, left walk, right walk
// (which fills counts into the left walk's spans), then drawing.
sprite_draw_state sprite_state;
sprite_polygon_point sprite_polygon[2][SPRITE_POLYGON_POINTS + 1];
int32_t sprite_polygon_current;

namespace {

constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;

// Points at D_RasterizeSprite's stack array, valid only during that call.
sprite_span* sprite_spans;
int sprite_top_index, sprite_bottom_index;
int sprite_left_span_count;

inline float ReciprocalInDouble(float z) { return static_cast<float>(1.0 / static_cast<double>(z)); }

// The upright axes looking along direction; false when it is nearly vertical.
bool R_SpriteUprightAxes(const vector3& direction) {
  // When nearly vertical, right = (y, -x, 0) would be close to zero length before normalising, so
  // the sprite is skipped.
  if (direction.z > SPRITE_UPRIGHT_LIMIT || direction.z < -SPRITE_UPRIGHT_LIMIT) return false;
  sprite_state.up = {0, 0, 1};
  sprite_state.right = {direction.y, -direction.x, 0};
  NormaliseVector(sprite_state.right);
  // Direction (1, 0, 0) gives right (0, -1, 0) and forward (1, 0, 0): forward is the normalised
  // horizontal part of direction.
  sprite_state.forward = {-sprite_state.right.y, sprite_state.right.x, 0};
  return true;
}

// 16.16 texture coordinate at the sprite's gradients: its perspective value times
// z, shifted by the adjustment and kept inside [low, extent].
inline int32_t SpriteCoordinate(float over_z, float z, int32_t adjust, int32_t low, int32_t extent) {
  int32_t value = SaturateToInt(static_cast<double>(over_z * z));
  // Added unsigned so an out-of-range sum wraps rather than overflows; the clamps then keep value
  // >> 16 inside the texture.
  value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(adjust));
  if (value > extent) value = extent;
  if (value < low) value = low;
  return value;
}

void D_SpriteWalkLeftEdge() {
  const sprite_screen_point* p = sprite_state.points;
  const int count = sprite_state.point_count;
  sprite_span* span = sprite_spans;
  // Walks from the top vertex by falling indexes; index 0 is taken as count, where the closing
  // copy of point 0 sits, so i - 1 stays valid.
  int i = sprite_top_index == 0 ? count : sprite_top_index;
  const int end = sprite_bottom_index == 0 ? count : sprite_bottom_index;
  int vtop = SaturateToInt(std::ceil(static_cast<double>(p[sprite_top_index].v)));
  while (i != end) {
    const sprite_screen_point& from = p[i];
    const sprite_screen_point& to = p[i - 1];
    // An edge covers rows ceil(from.v) up to ceil(to.v) - 1, so a row at a shared vertex belongs
    // to one edge only.
    const int vbottom = SaturateToInt(std::ceil(static_cast<double>(to.v)));
    if (vtop < vbottom) {
      const float slope = (to.u - from.u) / (to.v - from.v);
      // Adding 0xFFFF rounds up: u = 10.25 gives column 11, u = 10.0 stays 10.
      int32_t x = SaturateToInt(static_cast<double>((from.u + slope * (static_cast<float>(vtop) - from.v)) *
                                                    65536.0f)) +
                  0xFFFF;
      const int32_t xstep = SaturateToInt(static_cast<double>(slope * 65536.0f));
      // One span is kept back for the end mark.
      for (int row = vtop; row < vbottom && span < sprite_spans + SPRITE_SPANS - 1; row++, span++) {
        span->u = x >> 16;
        span->v = row;
        x += xstep;
      }
    }
    vtop = vbottom;
    i--;
    if (i == 0) i = count;
  }
  sprite_left_span_count = static_cast<int>(span - sprite_spans);
}

inline float ClampV(float v) {
  if (v < r_view.top_adjusted) v = r_view.top_adjusted;
  if (v > r_view.bottom_adjusted) v = r_view.bottom_adjusted;
  return v;
}
inline float ClampU(float u) {
  if (u < r_view.left_adjusted) u = r_view.left_adjusted;
  if (u > r_view.right_adjusted) u = r_view.right_adjusted;
  return u;
}

void D_SpriteWalkRightEdge() {
  const sprite_screen_point* p = sprite_state.points;
  const int count = sprite_state.point_count;
  sprite_span* span = sprite_spans;
  // The right edge gives counts to the rows the left edge made, never more.
  sprite_span* const last = sprite_spans + sprite_left_span_count;
  int i = sprite_top_index;
  // Walks the other way by rising indexes, holding coordinates to the view's adjusted bounds; p[i
  // + 1] reaches the closing copy at count.
  int vtop = SaturateToInt(std::ceil(static_cast<double>(ClampV(p[i].v))));
  while (i != sprite_bottom_index) {
    const float from_u = ClampU(p[i].u), from_v = ClampV(p[i].v);
    const float to_u = ClampU(p[i + 1].u), to_v = ClampV(p[i + 1].v);
    const int vbottom = SaturateToInt(std::ceil(static_cast<double>(to_v)));
    if (vtop < vbottom) {
      const float slope = (to_u - from_u) / (to_v - from_v);
      int32_t x = SaturateToInt(static_cast<double>((from_u + slope * (static_cast<float>(vtop) - from_v)) *
                                                    65536.0f)) +
                  0xFFFF;
      const int32_t xstep = SaturateToInt(static_cast<double>(slope * 65536.0f));
      for (int row = vtop; row < vbottom && span < last; row++, span++) {
        // Spans cover columns u to the rounded-up right edge minus one; counts of 0 or below are
        // skipped when drawing.
        span->count = (x >> 16) - span->u;
        x += xstep;
      }
    }
    vtop = vbottom;
    i++;
    if (i == count) i = 0;
  }
  // span is at most SPRITE_SPANS - 1 here, so the end mark fits.
  span->count = SPRITE_SPAN_END;
}

}  // namespace

sprite_frame* R_SelectSpriteFrame(sprite_header* header) {
  int frame = currententity->frame;
  if (frame >= header->frame_count || frame < 0) {
    Con_PrintFormatted("R_DrawSprite: no such frame %d\n", frame);
    frame = 0;
  }
  const sprite_frame_desc& desc = Sprite_Frames(header)[frame];
  // Any non-zero type is a group whose member comes from R_TimedGroupMember with its count,
  // intervals and the entity's sync_base.
  if (desc.type == 0) return static_cast<sprite_frame*>(desc.frame);
  sprite_group* group = static_cast<sprite_group*>(desc.frame);
  return Sprite_GroupMembers(
      group)[R_TimedGroupMember(group->count, group->intervals, currententity->sync_base)];
}

void R_DrawSprite() {
  sprite_header* header = static_cast<sprite_header*>(currententity->model->cache.data);
  sprite_state.frame = R_SelectSpriteFrame(header);

  switch (header->type) {
    case 0:  // parallel upright
      if (!R_SpriteUprightAxes(view_forward)) return;
      break;
    case 1: {  // facing upright
      vector3 d = model_origin;
      VectorNegate(d);
      NormaliseVector(d);
      if (!R_SpriteUprightAxes(d)) return;
      break;
    }
    case 2:  // parallel
      sprite_state.up = view_up;
      sprite_state.right = view_right;
      sprite_state.forward = view_forward;
      break;
    case 3: {  // oriented
      const vector3 angles = {currententity->angles[0], currententity->angles[1], currententity->angles[2]};
      AnglesToVectors(angles, sprite_state.forward, sprite_state.right, sprite_state.up);
      break;
    }
    case 4: {  // parallel oriented
      // Turns view right and up by the entity's roll: 90 degrees gives right = view_up and up =
      // -view_right.
      const float a = static_cast<float>(static_cast<double>(currententity->angles[2]) * DEGREES_TO_RADIANS);
      const float sr = static_cast<float>(std::sin(static_cast<double>(a)));
      const float cr = static_cast<float>(std::cos(static_cast<double>(a)));
      sprite_state.forward = view_forward;
      for (int i = 0; i < 3; i++) {
        sprite_state.right[i] = view_right[i] * cr + view_up[i] * sr;
        sprite_state.up[i] = view_right[i] * -sr + view_up[i] * cr;
      }
      break;
    }
    default: Sys_Error("R_DrawSprite: Bad sprite type %d", header->type);
  }

  R_SpriteBeamOffset(header->offset_length);
  R_SetupAndDrawSprite();
}

void R_SpriteBeamOffset(float length) {
  // entity_origin moves by length against forward and model_origin by the same amount along it:
  // length 2 with forward (1, 0, 0) takes 2 from entity_origin.x and adds 2 to model_origin.x.
  if (length == 0) return;
  vector3 d;
  ScaleVector(sprite_state.forward, -length, d);
  VectorSum(entity_origin, d, entity_origin);
  VectorSub(model_origin, d, model_origin);
}

void R_SetupAndDrawSprite() {
  if (VectorDot(sprite_state.forward, model_origin) >= 0) return;  // the eye is not in front of it

  const sprite_frame* frame = sprite_state.frame;
  // Corners (left, up), (right, up), (right, down), (left, down), each entity_origin + across *
  // right + down * up.
  const float across[4] = {frame->left, frame->right, frame->right, frame->left};
  const float down[4] = {frame->up, frame->up, frame->down, frame->down};
  sprite_polygon_current = 0;
  for (int i = 0; i < 4; i++) {
    vector3 p;
    VectorMultiplyAdd(entity_origin, across[i], sprite_state.right, p);
    VectorMultiplyAdd(p, down[i], sprite_state.up, p);
    sprite_polygon[0][i] = {p.x, p.y, p.z};
  }

  int count = 4;
  for (int i = 0; i < VIEW_CLIP_PLANES; i++) {
    count = R_ClipSpritePolygon(count, view_clip_planes[i]);
    // Under 3 points nothing is left to draw; 20 or more would leave no room in points for the
    // closing copy.
    if (count < 3) return;
    if (count >= SPRITE_POLYGON_POINTS) Sys_Error("R_SetupAndDrawSprite: too many points");
  }

  // One more than the points for the rasterizer's closing copy.
  sprite_screen_point points[SPRITE_SCREEN_POINTS + 1];
  const sprite_polygon_point* polygon = sprite_polygon[sprite_polygon_current];
  for (int i = 0; i < count; i++) {
    vector3 p = {polygon[i].x, polygon[i].y, polygon[i].z};
    VectorSub(p, view_origin, p);
    vector3 local;
    R_ViewSpaceVector(p, local);
    // Held to 0.01 so the reciprocal stays finite and positive.
    if (local.z < 0.01f) local.z = 0.01f;
    const float zi = ReciprocalInDouble(local.z);
    points[i].u = x_centre + x_scale * zi * local.x;
    // v subtracts because rows grow downward while view-space y runs along view_up.
    points[i].v = y_centre - y_scale * zi * local.y;
  }
  sprite_state.point_count = count;
  sprite_state.points = points;
  D_RasterizeSprite();
}

int R_ClipSpritePolygon(int count, const clip_plane& plane) {
  sprite_polygon_point* in = sprite_polygon[sprite_polygon_current];
  sprite_polygon_point* out = sprite_polygon[sprite_polygon_current ^ 1];
  // Flipped first, so on return the index names the output buffer.
  sprite_polygon_current ^= 1;

  float dist[SPRITE_POLYGON_POINTS + 1];
  for (int i = 0; i < count; i++) {
    const vector3 p = {in[i].x, in[i].y, in[i].z};
    dist[i] = VectorDot(p, plane.normal) - plane.distance;
  }
  dist[count] = dist[0];
  // Closing copies let each point pair with the next through the last edge; each buffer has one
  // spare slot for them.
  in[count] = in[0];

  // A convex polygon gains at most one point per plane. Should rounding ever make
  // more than the buffer holds, they are counted but not stored, and the caller
  // refuses the count.
  int k = 0;
  auto put = [&](const sprite_polygon_point& p) {
    if (k < SPRITE_POLYGON_POINTS) out[k] = p;
    k++;
  };
  for (int i = 0; i < count; i++) {
    if (dist[i] >= 0) put(in[i]);
    // A point on the plane is itself kept, so only edges with ends strictly on opposite sides get
    // a crossing.
    if (dist[i] == 0 || dist[i + 1] == 0) continue;
    if ((dist[i] > 0) == (dist[i + 1] > 0)) continue;
    // Distances 3 and -1 give f = 0.75 along the edge.
    const float f = dist[i] / (dist[i] - dist[i + 1]);
    put({in[i].x + f * (in[i + 1].x - in[i].x), in[i].y + f * (in[i + 1].y - in[i].y),
         in[i].z + f * (in[i + 1].z - in[i].z)});
  }
  return k;
}

void D_RasterizeSprite() {
  sprite_screen_point* p = sprite_state.points;
  const int count = sprite_state.point_count;
  float smallest = 999999.9f, largest = -999999.9f;
  sprite_top_index = sprite_bottom_index = 0;
  for (int i = 0; i < count; i++) {
    if (p[i].v < smallest) {
      smallest = p[i].v;
      sprite_top_index = i;
    }
    if (p[i].v > largest) {
      largest = p[i].v;
      sprite_bottom_index = i;
    }
  }
  // No row is crossed when both round up alike: v from 10.2 to 10.8 gives 11 and 11.
  if (std::ceil(smallest) >= std::ceil(largest)) return;

  texture_width = sprite_state.frame->width;
  texture_block = Sprite_FramePixels(sprite_state.frame);
  // Closing copy read by both edge walks.
  p[count] = p[0];

  sprite_span spans[SPRITE_SPANS];
  sprite_spans = spans;
  D_SpriteGradients();
  D_SpriteWalkLeftEdge();
  D_SpriteWalkRightEdge();
  D_DrawSpriteSpans(spans);
}

void D_SpriteGradients() {
  vector3 n, sa, ta;
  R_ViewSpaceVector(sprite_state.forward, n);
  R_ViewSpaceVector(sprite_state.right, sa);
  R_ViewSpaceVector(sprite_state.up, ta);
  VectorNegate(ta);

  // k is the reciprocal of the plane's distance from the eye along forward; R_SetupAndDrawSprite
  // returned unless that dot product is negative, so k is finite and positive.
  const float k =
      static_cast<float>(1.0 / static_cast<double>(-VectorDot(model_origin, sprite_state.forward)));
  // A column changes x/z by x_scale_inverse and a row changes y/z by -y_scale_inverse, so each
  // step is a view-space x or negated y component times those.
  s_over_z_step_u = sa.x * x_scale_inverse;
  t_over_z_step_u = ta.x * x_scale_inverse;
  s_over_z_step_v = -sa.y * y_scale_inverse;
  t_over_z_step_v = -ta.y * y_scale_inverse;
  zi_step_u = n.x * x_scale_inverse * k;
  zi_step_v = -n.y * y_scale_inverse * k;

  // Origins are the values at pixel (0, 0), chosen so that at (x_centre, y_centre) s/z equals
  // sa.z.
  s_over_z_origin = sa.z - x_centre * s_over_z_step_u - y_centre * s_over_z_step_v;
  t_over_z_origin = ta.z - x_centre * t_over_z_step_u - y_centre * t_over_z_step_v;
  zi_origin = n.z * k - x_centre * zi_step_u - y_centre * zi_step_v;

  vector3 m;
  R_ViewSpaceVector(model_origin, m);
  const int width = sprite_state.frame->width, height = sprite_state.frame->height;
  // Shifts s by the model origin's part along sa and by half the width, e.g. 16 << 16 for width
  // 32; s_extent keeps s >> 16 at most width - 1.
  s_adjust = SaturateToInt(static_cast<double>(VectorDot(m, sa) * 65536.0f) + 0.5) + ((width >> 1) << 16);
  s_extent = (width << 16) - 1;
  t_adjust = SaturateToInt(static_cast<double>(VectorDot(m, ta) * 65536.0f) + 0.5) + ((height >> 1) << 16);
  t_extent = (height << 16) - 1;
}

void D_DrawSpriteSpans(sprite_span* first) {
  constexpr float DEPTH_SCALE = 2147483648.0f;  // 2^31
  // 1/z scaled by 2^31; the top 16 bits of that value are the stored depth.
  const int32_t zi_step = SaturateToInt(static_cast<double>(zi_step_u * DEPTH_SCALE));
  // Copied once: the byte stores below may alias any global, which would reload
  // them every pixel.
  const byte* const block = texture_block;
  const int32_t width = texture_width;
  for (sprite_span* span = first; span->count != SPRITE_SPAN_END; span++) {
    if (span->count <= 0) continue;
    byte* dest = frame_buffer + span->v * frame_row_bytes + span->u;
    int16_t* depth = depth_buffer + (span->v * depth_row_length + span->u);

    const float du = static_cast<float>(span->u), dv = static_cast<float>(span->v);
    float sz = s_over_z_origin + dv * s_over_z_step_v + du * s_over_z_step_u;
    float tz = t_over_z_origin + dv * t_over_z_step_v + du * t_over_z_step_u;
    float zi = zi_origin + dv * zi_step_v + du * zi_step_u;
    float z = 65536.0f / zi;
    int32_t s = SpriteCoordinate(sz, z, s_adjust, 0, s_extent);
    int32_t t = SpriteCoordinate(tz, z, t_adjust, 0, t_extent);
    // Nearer than the int range allows gives the nearest depth, never an undefined one.
    int32_t izi = SaturateToInt(static_cast<double>(zi * DEPTH_SCALE));

    int remaining = span->count;
    do {
      // A 19-pixel span runs 8, 8 and 3: the full runs step by a shift of 3, the last divides by
      // run - 1 = 2 so its final pixel lands on the end coordinates.
      const int run = remaining < SPRITE_RUN ? remaining : SPRITE_RUN;
      remaining -= run;
      // The coordinates at the next run's start, or at this run's last pixel when it
      // is the span's last run.
      const float r = static_cast<float>(remaining > 0 ? SPRITE_RUN : run - 1);
      sz += s_over_z_step_u * r;
      tz += t_over_z_step_u * r;
      zi += zi_step_u * r;
      z = 65536.0f / zi;
      const int32_t s_next = SpriteCoordinate(sz, z, s_adjust, 8, s_extent);
      const int32_t t_next = SpriteCoordinate(tz, z, t_adjust, 8, t_extent);
      int32_t s_step = 0, t_step = 0;
      if (remaining > 0) {
        s_step = (s_next - s) >> 3;
        t_step = (t_next - t) >> 3;
      } else if (run > 1) {
        s_step = (s_next - s) / (run - 1);
        t_step = (t_next - t) / (run - 1);
      }
      // Both rows indexed from the run's end by a count rising to 0.
      dest += run;
      depth += run;
      for (std::ptrdiff_t i = -run; i != 0; i++) {
        const byte texel = block[(s >> 16) + (t >> 16) * width];
        const int16_t z16 = static_cast<int16_t>(izi >> 16);
        // Larger 1/z is nearer; equal depth also passes.
        if (texel != SPRITE_TRANSPARENT && z16 >= depth[i]) {
          depth[i] = z16;
          dest[i] = texel;
        }
        izi = static_cast<int32_t>(static_cast<uint32_t>(izi) + static_cast<uint32_t>(zi_step));
        s += s_step;
        t += t_step;
      }
      s = s_next;
      t = t_next;
    } while (remaining > 0);
  }
}
