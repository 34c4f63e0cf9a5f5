// Building blocks shared by the world builders: planes kept once each with the sign
// convention the engine relies on, texture mappings, faces turned into shared edges
// (after mending T-junctions), light maps from point lights, and texture axes.
#pragma once

#include <string>
#include <vector>

#include "tools/kit/bsp_file.h"

// The plane n . x = d in the world's list, added when new. Axial planes are kept
// with normal +1 on their axis and other planes with their largest component
// positive; *flipped tells whether the stored plane faces the other way.
int Kit_BspFindPlane(kit_bsp& world, kit_vec3 normal, float distance, bool* flipped);

// A texture mapping (kept once): s = x . s_axis + s_offset, t likewise.
int Kit_BspFindMapping(kit_bsp& world, const kit_vec3& s_axis, float s_offset, const kit_vec3& t_axis,
                       float t_offset, int texture, int flags);
// Texture axes for a face looking along normal: the world axes that best fit the
// plane, t running down walls.
void Kit_TextureAxes(const kit_vec3& normal, kit_vec3& s_axis, kit_vec3& t_axis);

// A face before it is written: its corners, clockwise seen from the side it looks
// out of, with the plane number and side, the mapping and the node that holds it.
struct kit_face_draft {
  std::vector<kit_vec3> points;
  int plane = 0;
  int side = 0;
  int mapping = 0;
  int node = 0;
  bool lit = true;  // false: no light map (sky and liquids)
  int ambient = 0;  // light level added to every sample of its style-0 map
};

// Appends the drafts as faces in the order given: first the corners of each draft
// are completed with every other draft's corner that lies inside one of its edges
// (so that neighbours share whole edges), then vertices are kept once, and an edge
// walked the other way by a second face is shared as a negative surface edge. Edge
// 0 is left unused. Returns the first new face number.
int Kit_BspAddFaces(kit_bsp& world, const std::vector<kit_face_draft>& drafts);

struct kit_point_light {
  kit_vec3 origin{};
  int intensity = 300;  // light level at the light, falling by one per unit
  int style = 0;
};

// Light maps for faces first..first + count - 1 (ambient[i - first] is face i's
// style-0 ambient level, lit[i - first] whether it gets maps at all): a sample is
// the sum of the lights that see it (a clear segment through the render tree from
// head_node), each giving intensity minus distance scaled by the angle of
// incidence, clamped to 0-255. Style 0 always has a map; a light of another style
// adds that style's map to the faces it reaches (up to four styles in all).
void Kit_BspLightFaces(kit_bsp& world, int first, int count, const std::vector<int>& ambient,
                       const std::vector<bool>& lit, const std::vector<kit_point_light>& lights,
                       int head_node);
