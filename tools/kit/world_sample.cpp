// The sample level's description and the small sloped-floor world.
#include "tools/kit/world_sample.h"

#include <cmath>
#include <cstdio>

#include "tools/kit/bsp_build.h"
#include "tools/kit/bsp_textures.h"
#include "tools/kit/sample_movers.h"
#include "tools/kit/sample_progs.h"

namespace {

// Open boxes for the rooms, with ambient 24 unless given.
kit_world_box Room(int x0, int y0, int z0, int x1, int y1, int z1, int ambient = 24) {
  return Kit_WorldBox(x0, y0, z0, x1, y1, z1, KIT_TEX_FLOOR, KIT_TEX_CEILING, KIT_TEX_WALL, ambient);
}

// Corridor boxes, with metal floor and ceiling, stone walls and a dimmer ambient of 16.
kit_world_box Hall(int x0, int y0, int z0, int x1, int y1, int z1) {
  return Kit_WorldBox(x0, y0, z0, x1, y1, z1, KIT_TEX_METAL, KIT_TEX_METAL, KIT_TEX_WALL, 16);
}

// Formats a point the way entity values hold it, with %g, so {128, 256, 25} becomes "128 256 25".
std::string Vector(const kit_vec3& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g %g %g", static_cast<double>(v[0]), static_cast<double>(v[1]),
                static_cast<double>(v[2]));
  return text;
}

constexpr kit_vec3 PLAYER_START = {128, 256, 25};

// Ramp world: a constraint n . p >= d of the open space.
struct half_space {
  // Unit normal; a point is open when n . p >= d.
  kit_vec3 n;
  double d;
  // The texture of the face that lies on this plane.
  const char* texture;
};

// Keeps the part of a polygon where n . p >= d.
std::vector<std::array<double, 3>> Clip(const std::vector<std::array<double, 3>>& poly, const half_space& h) {
  std::vector<std::array<double, 3>> out;
  std::size_t count = poly.size();
  for (std::size_t i = 0; i < count; i++) {
    const auto& a = poly[i];
    const auto& b = poly[(i + 1) % count];
    double da = a[0] * h.n[0] + a[1] * h.n[1] + a[2] * h.n[2] - h.d;
    double db = b[0] * h.n[0] + b[1] * h.n[1] + b[2] * h.n[2] - h.d;
    // Vertices within 1e-9 of the plane count as on it and are kept.
    if (da >= -1e-9) out.push_back(a);
    // A crossing point is added only when the edge goes strictly from one side to the other. For
    // da = 2 and db = -2, f = 2 / 4 = 0.5 and the midpoint is added.
    if ((da > 1e-9 && db < -1e-9) || (da < -1e-9 && db > 1e-9)) {
      double f = da / (da - db);
      out.push_back({a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]), a[2] + f * (b[2] - a[2])});
    }
  }
  return out;
}

}  // namespace

kit_vec3 Kit_SamplePlayerStart() { return PLAYER_START; }

const std::vector<kit_sample_spot>& Kit_SampleLevelSpots() {
  // Built once on first call. The pool spot at z 20 lies in the water box (0..56), and the sky
  // spot at z 336 lies in the sky box (320..352) above the courtyard's ceiling.
  static const std::vector<kit_sample_spot> spots = {
      {"room A", {256, 256, 64}, KIT_CONTENTS_EMPTY, KIT_CONTENTS_EMPTY},
      {"player start", PLAYER_START, KIT_CONTENTS_EMPTY, KIT_CONTENTS_EMPTY},
      {"corridor A-B", {580, 256, 40}, KIT_CONTENTS_EMPTY, KIT_CONTENTS_EMPTY},
      {"room B, low", {900, 256, 100}, KIT_CONTENTS_EMPTY, KIT_CONTENTS_EMPTY},
      {"steps", {1040, 256, 100}, KIT_CONTENTS_EMPTY, KIT_CONTENTS_EMPTY},
      {"room B, high", {1200, 256, 150}, KIT_CONTENTS_EMPTY, KIT_CONTENTS_EMPTY},
      {"ledge", {900, 540, 150}, KIT_CONTENTS_EMPTY, KIT_CONTENTS_EMPTY},
      {"corridor B-C", {1200, 640, 100}, KIT_CONTENTS_EMPTY, KIT_CONTENTS_EMPTY},
      {"courtyard", {1280, 900, 200}, KIT_CONTENTS_EMPTY, KIT_CONTENTS_EMPTY},
      {"high ledge", {1600, 1088, 250}, KIT_CONTENTS_EMPTY, KIT_CONTENTS_EMPTY},
      {"pool", {1280, 1024, 20}, KIT_CONTENTS_WATER, 0},
      {"sky", {1280, 1024, 336}, KIT_CONTENTS_SKY, KIT_CONTENTS_SOLID},
      {"wall south of room A", {256, -32, 64}, KIT_CONTENTS_SOLID, KIT_CONTENTS_SOLID},
      {"wall beside corridor A-B", {640, 100, 64}, KIT_CONTENTS_SOLID, KIT_CONTENTS_SOLID},
      {"rock between rooms", {600, 600, 100}, KIT_CONTENTS_SOLID, KIT_CONTENTS_SOLID},
      {"inside a step", {1040, 256, 8}, KIT_CONTENTS_SOLID, KIT_CONTENTS_SOLID},
      {"above the sky", {1280, 1024, 400}, KIT_CONTENTS_SOLID, KIT_CONTENTS_SOLID},
      {"below room A", {256, 256, -40}, KIT_CONTENTS_SOLID, KIT_CONTENTS_SOLID},
  };
  return spots;
}

kit_world_desc Kit_SampleLevelDescription() {
  kit_world_desc d;
  d.textures = Kit_SampleWorldTextures();
  // Order matters where boxes overlap, since the later one wins. The water box follows the basin
  // (0..64), so the basin's top 8 units stay open air under the courtyard floor at 64. The sky box
  // sits on the courtyard's ceiling at 320.
  d.boxes = {
      Room(0, 0, 0, 512, 512, 192),       // room A, the start
      Hall(512, 192, 0, 768, 320, 128),   // corridor A-B (the door stands in it)
      Room(768, 0, 0, 1024, 512, 256),    // room B, low part
      Room(1024, 0, 16, 1056, 512, 256),  // three steps up
      Room(1056, 0, 32, 1088, 512, 256),
      Room(1088, 0, 48, 1120, 512, 256),
      // room B, high part
      Kit_WorldBox(1120, 0, 64, 1280, 512, 256, KIT_TEX_FLOOR, KIT_TEX_CEILING, KIT_TEX_PANEL0, 24),
      Room(800, 512, 96, 1000, 576, 256),   // a ledge in room B's north wall
      Hall(1152, 512, 64, 1248, 768, 192),  // corridor B-C
      // the courtyard
      Kit_WorldBox(1024, 768, 64, 1536, 1280, 320, KIT_TEX_FLOOR, KIT_TEX_CEILING, KIT_TEX_WALL, 40),
      Room(1536, 1024, 192, 1664, 1152, 320, 40),  // high ledge reached by the platform
      Room(1152, 896, 0, 1408, 1152, 64, 32),      // the pool's basin
      // The water: its top is the surface, its sides and bottom the basin's stone.
      Kit_WorldBox(1152, 896, 0, 1408, 1152, 56, KIT_TEX_FLOOR, KIT_TEX_WATER, KIT_TEX_WALL, 16,
                   KIT_CONTENTS_WATER),
      // the sky over the courtyard
      Kit_WorldBox(1024, 768, 320, 1536, 1280, 352, KIT_TEX_SKY, KIT_TEX_SKY, KIT_TEX_SKY, 0,
                   KIT_CONTENTS_SKY),
  };
  // Each light is {origin, level, style}; the one at (1100, 820, 200) uses style 1. All of them
  // are also written as entities further down.
  d.lights = {
      {{256, 256, 160}, 350, 0},  {{640, 256, 100}, 200, 0},   {{896, 256, 200}, 350, 0},
      {{1200, 256, 200}, 300, 0}, {{1200, 640, 160}, 200, 0},  {{1280, 1024, 280}, 400, 0},
      {{1100, 820, 200}, 220, 1}, {{1600, 1088, 280}, 200, 0},
  };
  kit_world_submodel door;
  // A 16-unit-thick slab at x 624..640 that fills the whole cross-section of corridor A-B (y
  // 192..320, z 0..128).
  door.boxes = {Kit_WorldBox(624, 192, 0, 640, 320, 128, KIT_TEX_METAL, KIT_TEX_METAL, KIT_TEX_METAL, 24)};
  kit_world_submodel platform;
  // Its top is at z 72, 8 above the courtyard floor, and it ends at x = 1536, where the high ledge
  // begins.
  platform.boxes = {
      Kit_WorldBox(1416, 1024, 64, 1536, 1152, 72, KIT_TEX_METAL, KIT_TEX_METAL, KIT_TEX_METAL, 24)};
  // Their order gives the names "*1" and "*2", which the door and platform entities name in their
  // "model" keys.
  d.submodels = {door, platform};

  d.entities.push_back({{"classname", KIT_SAMPLE_WORLD_CLASS}, {"message", "The sample level"}});
  d.entities.push_back(
      {{"classname", KIT_SAMPLE_PLAYER_START_CLASS}, {"origin", Vector(PLAYER_START)}, {"angle", "0"}});
  d.entities.push_back({{"classname", KIT_DOOR_CLASS}, {"model", "*1"}, {"angle", "-1"}});
  d.entities.push_back({{"classname", KIT_PLATFORM_CLASS}, {"model", "*2"}, {"height", "128"}});
  d.entities.push_back(
      {{"classname", KIT_SAMPLE_MONSTER_CLASS}, {"origin", Vector(KIT_SAMPLE_MONSTER_SPOT)}});
  d.entities.push_back({{"classname", KIT_SAMPLE_ARMOR_CLASS}, {"origin", Vector(KIT_SAMPLE_ARMOR_SPOT)}});
  d.entities.push_back({{"classname", KIT_SAMPLE_SHELLS_CLASS}, {"origin", Vector(KIT_SAMPLE_SHELLS_SPOT)}});
  // The teleporter's "target" and the destination's "target_name" share the value "court", which
  // pairs them.
  d.entities.push_back({{"classname", KIT_SAMPLE_TELEPORT_CLASS},
                        {"origin", Vector(KIT_SAMPLE_TELEPORT_SPOT)},
                        {"target", "court"}});
  d.entities.push_back({{"classname", KIT_SAMPLE_DESTINATION_CLASS},
                        {"origin", Vector(KIT_SAMPLE_DESTINATION_SPOT)},
                        {"target_name", "court"},
                        {"angle", "90"}});
  for (const kit_point_light& light : d.lights) d.entities.push_back(Kit_LightEntity(light));
  return d;
}

kit_bsp Kit_SampleLevel() {
  kit_bsp world;
  std::string error;
  // The description is fixed, so a failure can only come from the builder itself; this prints the
  // builder's error and aborts instead of returning a partial world.
  if (!Kit_BuildWorld(Kit_SampleLevelDescription(), world, &error)) {
    std::fprintf(stderr, "kelvo-content: the sample level does not build: %s\n", error.c_str());
    std::abort();
  }
  return world;
}

kit_bytes Kit_SampleLevelFile() { return Kit_WriteBsp(Kit_SampleLevel()); }

kit_bsp_plane Kit_RampPlane() {
  kit_bsp_plane p;
  double len = std::sqrt(5.0);
  // The normal is (-1, 0, 2) / sqrt 5 and the distance -64 / sqrt 5, so the plane is -x + 2z =
  // -64, that is z = (x - 64) / 2: z 0 at x = 64 and z 96 at x = 256.
  p.normal = {static_cast<float>(-1 / len), 0, static_cast<float>(2 / len)};
  p.distance = static_cast<float>(-64 / len);
  p.type = Kit_PlaneType(p.normal);
  return p;
}

kit_bsp Kit_RampWorld() {
  kit_bsp w;
  w.textures = Kit_SampleWorldTextures();
  // The index of a texture by name, falling back to 0 when the name is not in the list.
  auto texture = [&](const char* name) {
    for (std::size_t i = 0; i < w.textures.size(); i++)
      if (w.textures[i].name == name) return static_cast<int>(i);
    return 0;
  };
  const int size[3] = {256, 256, 192};
  const kit_bsp_plane ramp = Kit_RampPlane();
  // The open space: inside the box and above the slope, in the order the tree tests them.
  const half_space sides[] = {
      {{-1, 0, 0}, -static_cast<double>(size[0]), KIT_TEX_WALL},        {{1, 0, 0}, 0, KIT_TEX_WALL},
      {{0, -1, 0}, -static_cast<double>(size[1]), KIT_TEX_WALL},        {{0, 1, 0}, 0, KIT_TEX_WALL},
      {{0, 0, -1}, -static_cast<double>(size[2]), KIT_TEX_CEILING},     {{0, 0, 1}, 0, KIT_TEX_FLOOR},
      {ramp.normal, static_cast<double>(ramp.distance), KIT_TEX_FLOOR},
  };
  // Seven constraints: x <= 256, x >= 0, y <= 256, y >= 0, z <= 192, z >= 0 and above the ramp.
  // For example, {-1, 0, 0} with d -256 means -x >= -256.
  constexpr int SIDES = static_cast<int>(sizeof sides / sizeof sides[0]);

  // Render nodes: a chain, each node keeping the open side towards the next; the
  // last one's open side is leaf 1.
  w.leaves.push_back(kit_bsp_leaf{});
  kit_bsp_leaf open;
  open.contents = KIT_CONTENTS_EMPTY;
  for (int i = 0; i < 3; i++) open.maxs[i] = size[i];
  w.leaves.push_back(open);
  // A point reaches leaf 1 only after passing all seven tests in order; failing any one sends it
  // to solid leaf 0. When Kit_BspFindPlane reports the stored plane as flipped, the open side is
  // the back child instead of the front.
  for (int i = 0; i < SIDES; i++) {
    bool flipped;
    kit_bsp_node n;
    n.plane = Kit_BspFindPlane(w, sides[i].n, static_cast<float>(sides[i].d), &flipped);
    int open_child = i + 1 < SIDES ? i + 1 : -2;  // leaf 1
    n.children[flipped ? 1 : 0] = open_child;
    n.children[flipped ? 0 : 1] = -1;  // leaf 0, solid
    for (int a = 0; a < 3; a++) n.maxs[a] = size[a];
    w.nodes.push_back(n);
  }

  // Faces: each side's plane cut down to the open space, clockwise seen from inside.
  std::vector<kit_face_draft> drafts;
  for (int i = 0; i < SIDES; i++) {
    const half_space& h = sides[i];
    // u x v = n, so (-u-v, -u+v, u+v, u-v) runs clockwise seen from where n points.
    kit_vec3 helper = std::fabs(h.n[2]) > 0.9f ? kit_vec3{1, 0, 0} : kit_vec3{0, 0, 1};
    std::array<double, 3> u = {
        helper[1] * static_cast<double>(h.n[2]) - helper[2] * static_cast<double>(h.n[1]),
        helper[2] * static_cast<double>(h.n[0]) - helper[0] * static_cast<double>(h.n[2]),
        helper[0] * static_cast<double>(h.n[1]) - helper[1] * static_cast<double>(h.n[0])};
    double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // u is scaled to length 4096, and v = n x u has the same length because n is unit and at right
    // angles to u. The starting quad is 8192 units across, wider than the room.
    for (double& c : u) c = c / ul * 4096;
    std::array<double, 3> v = {h.n[1] * u[2] - h.n[2] * u[1], h.n[2] * u[0] - h.n[0] * u[2],
                               h.n[0] * u[1] - h.n[1] * u[0]};
    // c is the point of the plane nearest the origin; the quad is centred on it.
    std::array<double, 3> c = {h.n[0] * h.d, h.n[1] * h.d, h.n[2] * h.d};
    auto at = [&](double a, double b) {
      return std::array<double, 3>{c[0] + a * u[0] + b * v[0], c[1] + a * u[1] + b * v[1],
                                   c[2] + a * u[2] + b * v[2]};
    };
    std::vector<std::array<double, 3>> poly = {at(-1, -1), at(-1, 1), at(1, 1), at(1, -1)};
    // The plane's quad is cut by every other side. The loop stops early once fewer than three
    // vertices remain.
    for (int j = 0; j < SIDES && poly.size() >= 3; j++)
      if (j != i) poly = Clip(poly, sides[j]);
    // A side whose plane meets the open space only in a line or a point yields no face.
    if (poly.size() < 3) continue;
    kit_face_draft d;
    for (const auto& p : poly) {
      kit_vec3 q;
      // Corners of this room lie on whole units; snapping keeps shared corners equal.
      for (int a = 0; a < 3; a++)
        q[static_cast<std::size_t>(a)] =
            static_cast<float>(std::round(p[static_cast<std::size_t>(a)] * 64) / 64);
      d.points.push_back(q);
    }
    bool flipped;
    d.plane = Kit_BspFindPlane(w, h.n, static_cast<float>(h.d), &flipped);
    // Side 1 marks a face whose plane was stored facing the other way.
    d.side = flipped ? 1 : 0;
    kit_vec3 s_axis, t_axis;
    Kit_TextureAxes(h.n, s_axis, t_axis);
    // Texture axes come from the normal, with zero offsets and flags.
    d.mapping = Kit_BspFindMapping(w, s_axis, 0, t_axis, 0, texture(h.texture), 0);
    // Plane i belongs to node i, so the face is held there. The node is recorded because skipped
    // sides make draft indices differ from side indices.
    d.node = i;
    d.ambient = 32;
    drafts.push_back(d);
  }
  // The faces are stored consecutively from `first`; each node holds its one face, and the single
  // open leaf lists every face.
  int first = Kit_BspAddFaces(w, drafts);
  for (std::size_t i = 0; i < drafts.size(); i++) {
    kit_bsp_node& n = w.nodes[static_cast<std::size_t>(drafts[i].node)];
    n.first_face = first + static_cast<int>(i);
    n.face_count = 1;
    w.mark_surfaces.push_back(first + static_cast<int>(i));
  }
  w.leaves[1].first_mark_surface = 0;
  w.leaves[1].mark_surface_count = static_cast<int>(drafts.size());
  w.leaves[1].visibility_offset = 0;
  // The open leaf's one visibility row, the single byte 1, compressed; leaf 1's offset 0 above
  // points at it.
  w.visibility = Kit_CompressVisRow(kit_bytes{1});
  std::vector<int> ambient(drafts.size(), 32);
  std::vector<bool> lit(drafts.size(), true);
  // All faces get ambient 32 and a light map, lit by one light at (128, 128, 160) with level 300
  // and style 0.
  Kit_BspLightFaces(w, first, static_cast<int>(drafts.size()), ambient, lit, {{{128, 128, 160}, 300, 0}}, 0);

  // Clip hulls: the same chain with every side moved in by the hull box.
  const kit_vec3 hull_mins[2] = {KIT_HULL1_MINS, KIT_HULL2_MINS};
  const kit_vec3 hull_maxs[2] = {KIT_HULL1_MAXS, KIT_HULL2_MAXS};
  int heads[2];
  for (int h = 0; h < 2; h++) {
    heads[h] = static_cast<int>(w.clip_nodes.size());
    for (int i = 0; i < SIDES; i++) {
      const half_space& s = sides[i];
      // The box at p stays open while n . (p + corner) >= d for its lowest corner.
      double lowest = 0;
      for (int a = 0; a < 3; a++)
        lowest += s.n[static_cast<std::size_t>(a)] *
                  static_cast<double>(s.n[static_cast<std::size_t>(a)] > 0
                                          ? hull_mins[h][static_cast<std::size_t>(a)]
                                          : hull_maxs[h][static_cast<std::size_t>(a)]);
      bool flipped;
      kit_bsp_clip_node c;
      c.plane = Kit_BspFindPlane(w, s.n, static_cast<float>(s.d - lowest), &flipped);
      // As in the render chain, the open side leads to this hull's next clip node, and past the
      // last side it leads to empty contents.
      int open_child = i + 1 < SIDES ? heads[h] + i + 1 : KIT_CONTENTS_EMPTY;
      c.children[flipped ? 1 : 0] = open_child;
      c.children[flipped ? 0 : 1] = KIT_CONTENTS_SOLID;
      w.clip_nodes.push_back(c);
    }
  }
  // The world's submodel covers the room. Hulls 1 and 2 start at their chains' first clip nodes,
  // and one leaf is visible.
  kit_bsp_submodel m;
  for (int a = 0; a < 3; a++) m.maxs[static_cast<std::size_t>(a)] = static_cast<float>(size[a]);
  m.head_nodes[1] = heads[0];
  m.head_nodes[2] = heads[1];
  m.visible_leaves = 1;
  m.first_face = first;
  m.face_count = static_cast<int>(drafts.size());
  w.submodels.push_back(m);
  // The player start at x = 32 stands on the flat floor, before the slope begins at x = 64.
  w.entities = Kit_EntityText({{{"classname", KIT_SAMPLE_WORLD_CLASS}},
                               {{"classname", KIT_SAMPLE_PLAYER_START_CLASS}, {"origin", "32 128 25"}}});
  return w;
}
