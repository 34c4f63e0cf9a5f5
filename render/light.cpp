// Light styles and dynamic lights: style values per frame, marking of lit faces,
// and the light under a point.
#include "render/light.h"

#include "client/client.h"
#include "render/model.h"
#include "render/renderer.h"

// Computes the light values the renderer reads each frame. R_UpdateLightStyles turns each style's
// letter pattern into a value, at ten steps a second. R_PushDynamicLights marks with bit n every
// face of each node whose plane lies within light n's radius. R_LightAtPoint traces straight down
// from a point to the first lit face and sums that face's light map samples, weighted by the style
// values. Marking stamps each face with dynamic_light_frame, so bits left from an earlier push are
// cleared the first time the face is touched.
int32_t light_style_values[LIGHT_STYLE_VALUES];
int32_t dynamic_light_frame;

void R_UpdateLightStyles() {
  // Example: at time 3.2 the step is 32, so a pattern of length 10 reads position 2; if that holds
  // 'm', the value is 12 * 22 = 264.
  const int step = SaturateToInt(cl.time * 10);
  for (int j = 0; j < MAX_LIGHTSTYLES; j++) {
    const light_style& style = client_light_styles[j];
    int length = style.length;
    if (length > LIGHT_STYLE_LENGTH) length = LIGHT_STYLE_LENGTH;
    if (length <= 0) {
      light_style_values[j] = LIGHT_STYLE_EMPTY;
      continue;
    }
    // The patterns come from the server or a demo: a letter outside a-z would pick
    // a colour-map row outside the map.
    // Before zero (a demo's clock may run there) the pattern runs on back.
    int position = step % length;
    // At step -7 with length 10, -7 % 10 is -7, and adding the length gives position 3.
    if (position < 0) position += length;
    int letter = style.map[position];
    if (letter < 'a') letter = 'a';
    if (letter > 'z') letter = 'z';
    light_style_values[j] = (letter - 'a') * LIGHT_STYLE_STEP;
  }
}

void R_PushDynamicLights() {
  dynamic_light_frame = frame_count + 1;
  for (int n = 0; n < MAX_DYNAMIC_LIGHTS; n++) {
    const dynamic_light* light = &client_dynamic_lights[n];
    if (static_cast<double>(light->die_time) < cl.time || light->radius == 0) continue;
    R_MarkLitSurfaces(light, static_cast<int>(1u << n), cl.world_model->nodes);
  }
}

void R_MarkLitSurfaces(const dynamic_light* light, int bit, bsp_record* node) {
  surface* all = cl.world_model->surfaces;
  while (!BSP_IsLeaf(node)) {
    bsp_node* inner = static_cast<bsp_node*>(node);
    const plane* p = inner->plane;
    const float dist = VectorDot(light->origin, p->normal) - p->distance;
    // A light sphere lying wholly on one side of the plane visits only that child. Only nodes
    // whose plane the sphere crosses have their faces marked; both children are then visited, the
    // front one by recursion and the back one by the loop.
    if (dist > light->radius) {
      node = inner->children[0];
      continue;
    }
    if (dist < -light->radius) {
      node = inner->children[1];
      continue;
    }
    surface* face = all + inner->first_surface;
    for (int i = 0; i < inner->surface_count; i++, face++) {
      if (face->light_frame != dynamic_light_frame) {
        face->light_bits = 0;
        face->light_frame = dynamic_light_frame;
      }
      face->light_bits |= bit;
    }
    R_MarkLitSurfaces(light, bit, inner->children[0]);
    node = inner->children[1];
  }
}

int R_LightAtPoint(const vector3& point) {
  model* world = cl.world_model;
  if (!world->light_data) return LIGHT_NO_DATA;
  const vector3 end{point.x, point.y, point.z - LIGHT_TRACE_DEPTH};
  int r = R_TraceLightSample(world->nodes, point, end);
  // A result of -1 means the trace hit no face; the returned light never drops below the view's
  // ambient light.
  if (r == -1) r = 0;
  if (r < r_view.ambient_light) r = r_view.ambient_light;
  return r;
}

int R_TraceLightSample(bsp_record* node, const vector3& start, const vector3& end) {
  if (BSP_IsLeaf(node)) return -1;
  bsp_node* inner = static_cast<bsp_node*>(node);
  const plane* p = inner->plane;
  const float front = VectorDot(start, p->normal) - p->distance;
  const float back = VectorDot(end, p->normal) - p->distance;
  const int side = front < 0 ? 1 : 0;
  if ((back < 0) == (front < 0)) return R_TraceLightSample(inner->children[side], start, end);

  // The segment is split where it crosses the plane. The front half is searched first, then this
  // node's faces at the crossing point, then the back half.
  const float frac = front / (front - back);
  const vector3 mid{start.x + (end.x - start.x) * frac, start.y + (end.y - start.y) * frac,
                    start.z + (end.z - start.z) * frac};
  const int r = R_TraceLightSample(inner->children[side], start, mid);
  if (r >= 0) return r;

  surface* face = cl.world_model->surfaces + inner->first_surface;
  for (int i = 0; i < inner->surface_count; i++, face++) {
    if (face->flags & SURF_DRAWTILED) continue;
    const texture_mapping* m = face->mapping;
    const int s = SaturateToInt(static_cast<double>(mid.x * m->axes[0][0] + mid.y * m->axes[0][1] +
                                                    mid.z * m->axes[0][2] + m->axes[0][3]));
    const int t = SaturateToInt(static_cast<double>(mid.x * m->axes[1][0] + mid.y * m->axes[1][1] +
                                                    mid.z * m->axes[1][2] + m->axes[1][3]));
    if (s < face->texture_mins[0] || t < face->texture_mins[1]) continue;
    const int ds = s - face->texture_mins[0];
    const int dt = t - face->texture_mins[1];
    if (ds > face->extents[0] || dt > face->extents[1]) continue;
    if (!face->samples || face->styles[0] == 255) return 0;
    const int w = (face->extents[0] >> 4) + 1;
    const int map_size = ((face->extents[1] >> 4) + 1) * w;
    // Each style's map follows the previous one at map_size bytes. Example: extents 64 and 32 give
    // w = 5 and map_size 15, and ds 40 with dt 20 picks sample 1 * 5 + 2 = 7.
    const byte* sample = face->samples + (dt >> 4) * w + (ds >> 4);
    int sum = 0;
    for (int k = 0; k < MAX_LIGHTSTYLES_PER_FACE && face->styles[k] != 255; k++) {
      sum += *sample * light_style_values[face->styles[k]];
      sample += map_size;
    }
    return sum >> 8;
  }
  return R_TraceLightSample(inner->children[1 - side], mid, end);
}
