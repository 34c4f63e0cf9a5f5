// The world builder and its worlds, read back with the kit's own reader: file
// structure (closed face loops, shared edges, face winding, node and leaf bounds,
// leaf 0 solid, faces listed by the leaves they border), contents at points in every
// hull, conservative visibility, light maps and textures, the sloped world.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "tools/kit/bsp_file.h"
#include "tools/kit/bsp_textures.h"
#include "tools/kit/world_builder.h"
#include "tools/kit/world_sample.h"

namespace {

// The products and sum are computed in double, so the tolerances below are not eaten by float
// rounding.
double Dot(const kit_vec3& a, const kit_vec3& b) {
  return static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
         static_cast<double>(a[2]) * b[2];
}

// Side set means the face looks against its plane's normal, so the normal is negated to give the
// direction the face looks out of.
kit_vec3 Facing(const kit_bsp& w, const kit_bsp_face& f) {
  kit_vec3 n = w.planes[static_cast<std::size_t>(f.plane)].normal;
  if (f.side)
    for (float& c : n) c = -c;
  return n;
}

// Plain average of the face's vertices, not an area centroid. For a convex face it lies inside the
// face, which is all the callers need.
kit_vec3 Centre(const kit_bsp& w, int face) {
  kit_vec3 c = {0, 0, 0};
  std::vector<int> vs = Kit_FaceVertices(w, face);
  for (int v : vs)
    for (int a = 0; a < 3; a++)
      c[static_cast<std::size_t>(a)] += w.vertices[static_cast<std::size_t>(v)][static_cast<std::size_t>(a)];
  for (float& x : c) x /= static_cast<float>(vs.size());
  return c;
}

// Special faces are exempt from the extent limit and carry no light map.
bool Special(const kit_bsp& w, const kit_bsp_face& f) {
  return (w.mappings[static_cast<std::size_t>(f.mapping)].flags & KIT_MAPPING_SPECIAL) != 0;
}

const std::string& TextureName(const kit_bsp& w, const kit_bsp_face& f) {
  return w.textures[static_cast<std::size_t>(w.mappings[static_cast<std::size_t>(f.mapping)].texture)].name;
}

// Which submodel holds a face (by its face range).
int SubmodelOfFace(const kit_bsp& w, int face) {
  // Returns -1 when no submodel's range holds the face.
  for (std::size_t m = 0; m < w.submodels.size(); m++)
    if (face >= w.submodels[m].first_face && face < w.submodels[m].first_face + w.submodels[m].face_count)
      return static_cast<int>(m);
  return -1;
}

// Every structural property the loaders, the renderer and the collision code rely on.
void ExpectWellFormed(const kit_bsp& w) {
  // Later checks index leaves and submodel 0 directly, so both must be present.
  ASSERT_FALSE(w.leaves.empty());
  ASSERT_FALSE(w.submodels.empty());
  EXPECT_EQ(w.leaves[0].contents, KIT_CONTENTS_SOLID) << "leaf 0 is the solid outside";
  // Leaf 0 has no visibility row, so the count of leaves with rows lies between 1 and the number
  // of leaves minus 1.
  const int visible = w.submodels[0].visible_leaves;
  ASSERT_GE(visible, 1);
  ASSERT_LT(visible, static_cast<int>(w.leaves.size()));
  for (std::size_t l = 1; l < w.leaves.size(); l++) {
    EXPECT_NE(w.leaves[l].contents, KIT_CONTENTS_SOLID) << "solid pieces are all leaf 0; leaf " << l;
    EXPECT_LT(w.leaves[l].contents, 0);
  }

  // Planes: axial ones +1 on their axis, others with the largest component positive.
  for (const kit_bsp_plane& p : w.planes) {
    EXPECT_NEAR(Dot(p.normal, p.normal), 1.0, 1e-5);
    EXPECT_EQ(p.type, Kit_PlaneType(p.normal));
    if (p.type < KIT_PLANE_ANY_X) {
      EXPECT_EQ(p.normal[static_cast<std::size_t>(p.type)], 1.0f);
    } else {
      std::size_t big = static_cast<std::size_t>(p.type - KIT_PLANE_ANY_X);
      EXPECT_GT(p.normal[big], 0.0f);
    }
  }

  // Edge 0 is never used; each edge is walked at most once each way.
  std::map<int, int> forward, backward;
  // A positive surface edge walks its edge from vertices[0] to vertices[1], and a negative one
  // walks it the other way; each direction is counted separately.
  for (int se : w.surface_edges) {
    EXPECT_NE(se, 0) << "edge 0 is unused";
    ASSERT_LT(std::abs(se), static_cast<int>(w.edges.size()));
    (se > 0 ? forward : backward)[std::abs(se)]++;
  }
  for (const auto& [e, n] : forward) EXPECT_EQ(n, 1) << "edge " << e << " walked forwards twice";
  for (const auto& [e, n] : backward) EXPECT_EQ(n, 1) << "edge " << e << " walked backwards twice";
  int shared = 0;
  // An edge walked both ways lies between two faces; with no such edge the faces would not share
  // any vertices.
  for (const auto& [e, n] : backward) shared += forward.count(e) ? 1 : 0;
  EXPECT_GT(shared, 0) << "neighbouring faces share edges";

  // Faces: closed loops on their plane, clockwise seen from the side they look out
  // of, extents in range, light maps inside the light lump.
  std::vector<int> held_by(w.faces.size(), 0);
  // held_by is filled by the node walk below and then checked so that each face belongs to exactly
  // one node.
  for (std::size_t fi = 0; fi < w.faces.size(); fi++) {
    const kit_bsp_face& f = w.faces[fi];
    int face = static_cast<int>(fi);
    ASSERT_GE(f.edge_count, 3);
    ASSERT_LE(f.first_edge + f.edge_count, static_cast<int>(w.surface_edges.size()));
    for (int i = 0; i < f.edge_count; i++) {
      int a = w.surface_edges[static_cast<std::size_t>(f.first_edge + i)];
      // The modulo wraps the last edge round to the first, so the loop must also close back at its
      // start.
      int b = w.surface_edges[static_cast<std::size_t>(f.first_edge + (i + 1) % f.edge_count)];
      // An edge's end and start depend on its sign; for a reversed edge vertices[0] is where the
      // walk ends.
      int end_a = a > 0 ? w.edges[static_cast<std::size_t>(a)].vertices[1]
                        : w.edges[static_cast<std::size_t>(-a)].vertices[0];
      int start_b = b > 0 ? w.edges[static_cast<std::size_t>(b)].vertices[0]
                          : w.edges[static_cast<std::size_t>(-b)].vertices[1];
      ASSERT_EQ(end_a, start_b) << "face " << face << " is not a closed loop at edge " << i;
    }
    const kit_bsp_plane& plane = w.planes[static_cast<std::size_t>(f.plane)];
    std::vector<int> vs = Kit_FaceVertices(w, face);
    // Newell's sum gives a vector perpendicular to the polygon, twice its area long, pointing
    // along the right-hand rule of the vertex order; a negative dot with the facing direction
    // means clockwise seen from the front.
    kit_vec3 newell = {0, 0, 0};
    for (std::size_t i = 0; i < vs.size(); i++) {
      const kit_vec3& p = w.vertices[static_cast<std::size_t>(vs[i])];
      const kit_vec3& q = w.vertices[static_cast<std::size_t>(vs[(i + 1) % vs.size()])];
      // Every vertex must lie within 0.02 units of the face's plane.
      EXPECT_NEAR(Dot(p, plane.normal), plane.distance, 0.02) << "face " << face << " off its plane";
      newell[0] += (p[1] - q[1]) * (p[2] + q[2]);
      newell[1] += (p[2] - q[2]) * (p[0] + q[0]);
      newell[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
    EXPECT_LT(Dot(newell, Facing(w, f)), 0) << "face " << face << " is not clockwise seen from its front";
    int mins[2], extents[2];
    ASSERT_TRUE(Kit_FaceExtents(w, face, mins, extents));
    if (!Special(w, f)) {
      EXPECT_LE(extents[0], KIT_MAX_EXTENT) << "face " << face;
      EXPECT_LE(extents[1], KIT_MAX_EXTENT) << "face " << face;
    }
    const std::string& name = TextureName(w, f);
    // Names starting with "sky" or "*" mark sky and liquid faces, which must be special and unlit.
    if (name.rfind("sky", 0) == 0 || name.rfind("*", 0) == 0) {
      EXPECT_TRUE(Special(w, f)) << name;
      EXPECT_EQ(f.light_offset, -1) << "sky and liquids carry no light map";
    } else {
      EXPECT_EQ(f.styles[0], 0) << "style 0 comes first";
      ASSERT_GE(f.light_offset, 0) << "face " << face;
      // The face's light bytes, counted for all its styles, must end inside the lighting lump.
      EXPECT_LE(f.light_offset + Kit_FaceLightBytes(w, face), static_cast<int>(w.lighting.size()));
    }
  }

  // Nodes: planes of their faces, face ranges inside their model's, children after
  // their parent, bounds that hold their children.
  for (std::size_t m = 0; m < w.submodels.size(); m++) {
    const kit_bsp_submodel& sm = w.submodels[m];
    // The tree is walked with an explicit stack. A negative child c is leaf -(c + 1): -1 is leaf 0
    // and -3 is leaf 2.
    std::vector<int> stack = {sm.head_nodes[0]};
    while (!stack.empty()) {
      int n = stack.back();
      stack.pop_back();
      ASSERT_GE(n, 0);
      ASSERT_LT(n, static_cast<int>(w.nodes.size()));
      const kit_bsp_node& node = w.nodes[static_cast<std::size_t>(n)];
      for (int i = 0; i < node.face_count; i++) {
        int face = node.first_face + i;
        ASSERT_LT(face, static_cast<int>(w.faces.size()));
        EXPECT_EQ(w.faces[static_cast<std::size_t>(face)].plane, node.plane)
            << "node " << n << " holds face " << face;
        EXPECT_EQ(SubmodelOfFace(w, face), static_cast<int>(m));
        held_by[static_cast<std::size_t>(face)]++;
        for (int v : Kit_FaceVertices(w, face))
          for (int a = 0; a < 3; a++) {
            EXPECT_GE(w.vertices[static_cast<std::size_t>(v)][static_cast<std::size_t>(a)], node.mins[a]);
            EXPECT_LE(w.vertices[static_cast<std::size_t>(v)][static_cast<std::size_t>(a)], node.maxs[a]);
          }
      }
      for (int c : node.children) {
        const int* cmins;
        const int* cmaxs;
        if (c >= 0) {
          // A child index always above its parent's rules out cycles, so the walk ends.
          EXPECT_GT(c, n) << "children follow their parent";
          stack.push_back(c);
          cmins = w.nodes[static_cast<std::size_t>(c)].mins;
          cmaxs = w.nodes[static_cast<std::size_t>(c)].maxs;
        } else {
          int leaf = -(c + 1);
          ASSERT_LT(leaf, static_cast<int>(w.leaves.size()));
          // Leaf 0 is the one solid leaf shared by the whole tree, so its bounds are not compared
          // with any single node's.
          if (leaf == 0) continue;
          cmins = w.leaves[static_cast<std::size_t>(leaf)].mins;
          cmaxs = w.leaves[static_cast<std::size_t>(leaf)].maxs;
        }
        for (int a = 0; a < 3; a++) {
          EXPECT_LE(node.mins[a], cmins[a]) << "node " << n;
          EXPECT_GE(node.maxs[a], cmaxs[a]) << "node " << n;
        }
      }
    }
    // Clip hulls: every child number follows its parent and stays in range.
    for (int h = 1; h <= 2; h++) {
      // Clip hulls have their own node array, and their negative children are contents values
      // rather than leaf numbers, so only empty or solid may appear.
      std::vector<int> clip = {sm.head_nodes[h]};
      while (!clip.empty()) {
        int n = clip.back();
        clip.pop_back();
        ASSERT_GE(n, 0);
        ASSERT_LT(n, static_cast<int>(w.clip_nodes.size()));
        for (int c : w.clip_nodes[static_cast<std::size_t>(n)].children) {
          if (c >= 0) {
            EXPECT_GT(c, n);
            clip.push_back(c);
          } else {
            EXPECT_TRUE(c == KIT_CONTENTS_EMPTY || c == KIT_CONTENTS_SOLID) << c;
          }
        }
      }
    }
  }
  // Counted over every submodel's tree: a face held by no node or by two fails here.
  for (std::size_t f = 0; f < w.faces.size(); f++)
    EXPECT_EQ(held_by[f], 1) << "face " << f << " held by one node";

  // Every world face is listed by the open leaf it looks into (and by no solid leaf).
  std::map<int, std::set<int>> listed;
  // Each leaf's mark surface range must lie in the array; listed maps each leaf number to the
  // faces it names.
  for (std::size_t l = 0; l < w.leaves.size(); l++) {
    const kit_bsp_leaf& leaf = w.leaves[l];
    ASSERT_LE(leaf.first_mark_surface + leaf.mark_surface_count, static_cast<int>(w.mark_surfaces.size()));
    for (int i = 0; i < leaf.mark_surface_count; i++)
      listed[static_cast<int>(l)].insert(
          w.mark_surfaces[static_cast<std::size_t>(leaf.first_mark_surface + i)]);
  }
  EXPECT_TRUE(listed[0].empty()) << "the solid leaf lists no face";
  const kit_bsp_submodel& world = w.submodels[0];
  // For world faces only, points one unit in front of and behind the centre are looked up. The
  // front point's leaf must be open and list the face; the back point's leaf must list it too when
  // open.
  for (int face = world.first_face; face < world.first_face + world.face_count; face++) {
    const kit_bsp_face& f = w.faces[static_cast<std::size_t>(face)];
    kit_vec3 c = Centre(w, face), n = Facing(w, f);
    kit_vec3 front = {c[0] + n[0], c[1] + n[1], c[2] + n[2]};
    kit_vec3 back = {c[0] - n[0], c[1] - n[1], c[2] - n[2]};
    int into = Kit_PointLeaf(w, world.head_nodes[0], front);
    ASSERT_GT(into, 0) << "face " << face << " looks into solid";
    EXPECT_TRUE(listed[into].count(face)) << "face " << face << " is not listed by leaf " << into;
    int behind = Kit_PointLeaf(w, world.head_nodes[0], back);
    if (behind > 0) {
      EXPECT_TRUE(listed[behind].count(face)) << "face " << face << " not listed by leaf " << behind;
    }
  }
}

class SampleLevel : public ::testing::Test {
 protected:
  // The level is built and read once for the whole suite, and every test shares file_ and world_;
  // the raw pointers are freed in TearDownTestSuite.
  static void SetUpTestSuite() {
    file_ = new kit_bytes(Kit_SampleLevelFile());
    world_ = new kit_bsp;
    std::string error;
    ASSERT_TRUE(Kit_ReadBsp(*file_, *world_, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete file_;
    delete world_;
  }
  static kit_bytes* file_;
  static kit_bsp* world_;
};
kit_bytes* SampleLevel::file_;
kit_bsp* SampleLevel::world_;

TEST_F(SampleLevel, IsWellFormed) {
  ExpectWellFormed(*world_);
  EXPECT_EQ(world_->submodels.size(), 3u) << "the world, the door and the platform";
  // Building the level a second time must give the same bytes as the suite's copy.
  EXPECT_EQ(Kit_SampleLevelFile(), *file_) << "the same bytes every time";
}

TEST_F(SampleLevel, PointsHaveTheirContentsInEveryHull) {
  const kit_bsp& w = *world_;
  const kit_bsp_submodel& m = w.submodels[0];
  // A spot's hull_contents of 0 means only hull 0 is checked for it.
  for (const kit_sample_spot& spot : Kit_SampleLevelSpots()) {
    int leaf = Kit_PointLeaf(w, m.head_nodes[0], spot.point);
    ASSERT_GE(leaf, 0) << spot.name;
    EXPECT_EQ(w.leaves[static_cast<std::size_t>(leaf)].contents, spot.contents) << spot.name;
    if (spot.contents == KIT_CONTENTS_SOLID) {
      EXPECT_EQ(leaf, 0) << spot.name;
    }
    if (spot.hull_contents != 0) {
      EXPECT_EQ(Kit_HullContents(w, m.head_nodes[1], spot.point), spot.hull_contents)
          << spot.name << " in hull 1";
      EXPECT_EQ(Kit_HullContents(w, m.head_nodes[2], spot.point), spot.hull_contents)
          << spot.name << " in hull 2";
    }
  }
  // The clip hulls are the open space shrunk by the hull boxes: the player box
  // fits on room A's floor, but not with its origin 16 units above it.
  const kit_vec3 standing = {256, 256, 24.5f}, sunk = {256, 256, 16};
  // The player box reaches 24 units below its origin, so on the floor at z 0 the origin needs z 24
  // or more: 24.5 is clear and 16 is inside the floor.
  EXPECT_EQ(Kit_HullContents(w, m.head_nodes[1], standing), KIT_CONTENTS_EMPTY);
  EXPECT_EQ(Kit_HullContents(w, m.head_nodes[1], sunk), KIT_CONTENTS_SOLID);
  // Room A's west wall is at x = 0: hull 1 keeps 16 units off it, hull 2 32.
  const kit_vec3 near_wall = {20, 256, 64};
  EXPECT_EQ(Kit_HullContents(w, m.head_nodes[1], near_wall), KIT_CONTENTS_EMPTY);
  EXPECT_EQ(Kit_HullContents(w, m.head_nodes[2], near_wall), KIT_CONTENTS_SOLID);
  // Room A is 192 high: hull 2's box (88 tall) stands under its ceiling only
  // with its origin at most 128 up.
  EXPECT_EQ(Kit_HullContents(w, m.head_nodes[2], kit_vec3{256, 256, 127}), KIT_CONTENTS_EMPTY);
  // 127 and 129 straddle the limit of 128 from the comment above, so the box reaches 192 - 128 =
  // 64 units above its origin.
  EXPECT_EQ(Kit_HullContents(w, m.head_nodes[2], kit_vec3{256, 256, 129}), KIT_CONTENTS_SOLID);
}

TEST_F(SampleLevel, SubmodelsAreSolidBoxesWithTheirOwnHulls) {
  const kit_bsp& w = *world_;
  struct {
    int model;
    kit_vec3 inside, outside;
  } cases[] = {{1, {632, 256, 64}, {600, 256, 64}}, {2, {1470, 1088, 68}, {1470, 1088, 120}}};
  for (const auto& c : cases) {
    // Each case gives a point inside the model's box and one outside it; model 1 is the door and
    // model 2 the platform.
    const kit_bsp_submodel& m = w.submodels[static_cast<std::size_t>(c.model)];
    // Its faces cover the box's surface once (cut at 256-texel lines).
    double area = 0;
    // Each face's area is half the length of its Newell vector. The total must equal the box's
    // surface 2(dx dy + dy dz + dz dx) within 1e-3, so faces neither overlap nor leave gaps in
    // total area.
    for (int f = m.first_face; f < m.first_face + m.face_count; f++) {
      std::vector<int> vs = Kit_FaceVertices(w, f);
      kit_vec3 newell = {0, 0, 0};
      for (std::size_t i = 0; i < vs.size(); i++) {
        const kit_vec3& p = w.vertices[static_cast<std::size_t>(vs[i])];
        const kit_vec3& q = w.vertices[static_cast<std::size_t>(vs[(i + 1) % vs.size()])];
        newell[0] += (p[1] - q[1]) * (p[2] + q[2]);
        newell[1] += (p[2] - q[2]) * (p[0] + q[0]);
        newell[2] += (p[0] - q[0]) * (p[1] + q[1]);
      }
      area += std::sqrt(Dot(newell, newell)) / 2;
    }
    double dx = m.maxs[0] - m.mins[0], dy = m.maxs[1] - m.mins[1], dz = m.maxs[2] - m.mins[2];
    EXPECT_NEAR(area, 2 * (dx * dy + dy * dz + dz * dx), 1e-3) << c.model;
    // Submodels have no visibility rows of their own.
    EXPECT_EQ(m.visible_leaves, 0);
    EXPECT_EQ(Kit_PointLeaf(w, m.head_nodes[0], c.inside), 0) << c.model;
    int out = Kit_PointLeaf(w, m.head_nodes[0], c.outside);
    ASSERT_GT(out, 0);
    EXPECT_EQ(w.leaves[static_cast<std::size_t>(out)].contents, KIT_CONTENTS_EMPTY);
    for (int h = 1; h <= 2; h++) {
      EXPECT_EQ(Kit_HullContents(w, m.head_nodes[h], c.inside), KIT_CONTENTS_SOLID);
      // Adding 200 on every axis puts the point well clear of the box and of either hull's margin.
      kit_vec3 far = {c.inside[0] + 200, c.inside[1] + 200, c.inside[2] + 200};
      EXPECT_EQ(Kit_HullContents(w, m.head_nodes[h], far), KIT_CONTENTS_EMPTY);
    }
  }
  // The door blocks the corridor for a player 20 units in front of it (hull 1's box
  // reaches 16 units): at 20 the box is clear, at 12 it overlaps the door.
  const kit_bsp_submodel& door = w.submodels[1];
  // With the 16-unit reach, the origin at 604 leaves the box's edge at 620, and at 612 the edge is
  // at 628, which puts the door's face between those two.
  EXPECT_EQ(Kit_HullContents(w, door.head_nodes[1], kit_vec3{604, 256, 40}), KIT_CONTENTS_EMPTY);
  EXPECT_EQ(Kit_HullContents(w, door.head_nodes[1], kit_vec3{612, 256, 40}), KIT_CONTENTS_SOLID);
}

// Visibility must never hide a leaf that a straight line reaches: for points spread
// over every open leaf, a clear segment between two of them means each leaf's row
// holds the other.
TEST_F(SampleLevel, VisibilityRowsAreConservative) {
  // Leaves 1 to visible have rows; leaf l is bit (l - 1), so leaf 1 is bit 0 of byte 0 and leaf 9
  // is bit 0 of byte 1.
  const kit_bsp& w = *world_;
  const int visible = w.submodels[0].visible_leaves;
  // Rounds the bit count up to whole bytes: 13 leaves need (13 + 7) >> 3 = 2 bytes.
  const int row_bytes = (visible + 7) >> 3;
  // Rows are indexed by leaf number, so entry 0 stays unused.
  std::vector<kit_bytes> rows(static_cast<std::size_t>(visible + 1));
  int hidden_pairs = 0;
  for (int l = 1; l <= visible; l++) {
    ASSERT_TRUE(Kit_ExpandVisRow(w.visibility, w.leaves[static_cast<std::size_t>(l)].visibility_offset,
                                 row_bytes, rows[static_cast<std::size_t>(l)]))
        << "leaf " << l;
    EXPECT_TRUE(rows[static_cast<std::size_t>(l)][static_cast<std::size_t>((l - 1) >> 3)] &
                (1 << ((l - 1) & 7)))
        << "leaf " << l << " sees itself";
    for (int k = 1; k <= visible; k++)
      if (!(rows[static_cast<std::size_t>(l)][static_cast<std::size_t>((k - 1) >> 3)] & (1 << ((k - 1) & 7))))
        hidden_pairs++;
  }
  // Without any zero bit the conservative check below would pass trivially, since all-ones rows
  // hide nothing.
  EXPECT_GT(hidden_pairs, 0) << "some leaves are hidden from others (rows are not all ones)";

  std::vector<std::pair<int, kit_vec3>> points;
  for (int l = 1; l <= visible; l++) {
    const kit_bsp_leaf& leaf = w.leaves[static_cast<std::size_t>(l)];
    // Each leaf gives its eight box corners, inset 1 unit, plus the centre (corner 8). Bit a of
    // corner picks hi on axis a: corner 5 (binary 101) is hi x, lo y, hi z.
    for (int corner = 0; corner < 9; corner++) {
      kit_vec3 p;
      for (int a = 0; a < 3; a++) {
        float lo = static_cast<float>(leaf.mins[a]) + 1, hi = static_cast<float>(leaf.maxs[a]) - 1;
        p[static_cast<std::size_t>(a)] = corner == 8 ? (lo + hi) / 2 : ((corner >> a) & 1 ? hi : lo);
      }
      // A leaf's box can hold points of other leaves, so only points that really fall in leaf l
      // are kept.
      if (Kit_PointLeaf(w, 0, p) == l) points.push_back({l, p});
    }
  }
  int checked = 0;
  for (const auto& [la, pa] : points)
    for (const auto& [lb, pb] : points) {
      // la < lb visits each pair of distinct leaves once; pairs whose segment is blocked prove
      // nothing and are skipped.
      if (la >= lb || !Kit_SegmentClear(w, 0, pa, pb)) continue;
      checked++;
      EXPECT_TRUE(rows[static_cast<std::size_t>(la)][static_cast<std::size_t>((lb - 1) >> 3)] &
                  (1 << ((lb - 1) & 7)))
          << "leaf " << la << " cannot see leaf " << lb;
      EXPECT_TRUE(rows[static_cast<std::size_t>(lb)][static_cast<std::size_t>((la - 1) >> 3)] &
                  (1 << ((la - 1) & 7)))
          << "leaf " << lb << " cannot see leaf " << la;
    }
  // More than 100 clear pairs keeps the check from passing on too few samples.
  EXPECT_GT(checked, 100);
}

TEST_F(SampleLevel, CarriesTheTexturesAndEntitiesTheGameNeeds) {
  const kit_bsp& w = *world_;
  std::set<std::string> names;
  for (const kit_bsp_texture& t : w.textures) {
    names.insert(t.name);
    // Sizes that are multiples of 16 halve evenly through four levels: a 64 x 64 texture has 4096,
    // 1024, 256 and 64 pixels.
    ASSERT_EQ(t.width % 16, 0) << t.name;
    ASSERT_EQ(t.height % 16, 0) << t.name;
    for (int level = 0; level < 4; level++)
      EXPECT_EQ(t.levels[static_cast<std::size_t>(level)].size(),
                static_cast<std::size_t>((t.width >> level) * (t.height >> level)));
    if (t.name.rfind("sky", 0) == 0) {
      EXPECT_EQ(t.width, 256);
      EXPECT_EQ(t.height, 128);
      int see_through = 0;
      for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) see_through += t.levels[0][static_cast<std::size_t>(y * 256 + x)] == 0;
      EXPECT_GT(see_through, 0) << "the front layer has holes";
      EXPECT_LT(see_through, 128 * 128);
    }
    if (t.name[0] == '*') {
      EXPECT_GE(t.width, 64);
      EXPECT_GE(t.height, 64);
    }
  }
  EXPECT_TRUE(names.count(KIT_TEX_SKY));
  EXPECT_TRUE(names.count(KIT_TEX_WATER));
  EXPECT_TRUE(names.count(KIT_TEX_PANEL0));
  EXPECT_TRUE(names.count(KIT_TEX_PANEL1));

  // Faces of each kind exist: sky over the courtyard, water both ways, the panel.
  int sky = 0, water_up = 0, water_down = 0, panel = 0, style1 = 0;
  // Each face is classed by texture and by the z of its facing; flat faces with |z| of 0.5 or less
  // are counted as neither up nor down.
  for (const kit_bsp_face& f : w.faces) {
    const std::string& name = TextureName(w, f);
    kit_vec3 n = Facing(w, f);
    if (name == KIT_TEX_SKY) sky++;
    if (name == KIT_TEX_WATER && n[2] > 0.5f) water_up++;
    if (name == KIT_TEX_WATER && n[2] < -0.5f) water_down++;
    if (name == KIT_TEX_WATER) {
      EXPECT_EQ(std::fabs(n[2]), 1.0f) << "only the surface is water; the basin is stone";
    }
    if (name == KIT_TEX_PANEL0) panel++;
    // Counts every style slot of every face that holds 1, not the faces.
    for (unsigned char s : f.styles) style1 += s == 1;
  }
  EXPECT_GT(sky, 0);
  EXPECT_GT(water_up, 0);
  EXPECT_GT(water_down, 0);
  EXPECT_GT(panel, 0);
  EXPECT_GT(style1, 0) << "the flickering light has its own maps";

  const std::string& e = w.entities;
  EXPECT_NE(e.find("\"model\" \"*1\""), std::string::npos);
  EXPECT_NE(e.find("\"model\" \"*2\""), std::string::npos);
  // Offset 0 means the text starts with the world's entity, opening brace included.
  EXPECT_EQ(e.find("{\n\"classname\" \"world_spawn\""), 0u) << "the world's entity comes first";
  EXPECT_NE(e.find("\"classname\" \"player_start\""), std::string::npos);
  // The words at file offsets 4 and 8 are read as an offset and a length, and the byte just before
  // their sum must be 0.
  EXPECT_EQ(file_->at(static_cast<std::size_t>(Kit_GetLong(*file_, 4) + Kit_GetLong(*file_, 8) - 1)), 0)
      << "the entity text ends with a NUL";
}

TEST_F(SampleLevel, LightMapsAreBrighterNearLights) {
  const kit_bsp& w = *world_;
  // Room A's floor: bright under its light (256, 256, 160), down to the room's
  // ambient level of 24 in the corners, which the light (reach 350) misses.
  int brightest = -1, darkest = 256, faces = 0;
  // Only upward-facing floor faces with centres at z 0 inside x and y 512 are taken: room A's
  // floor.
  for (std::size_t fi = 0; fi < w.faces.size(); fi++) {
    const kit_bsp_face& f = w.faces[fi];
    if (TextureName(w, f) != KIT_TEX_FLOOR || Facing(w, f)[2] < 0.5f) continue;
    kit_vec3 c = Centre(w, static_cast<int>(fi));
    if (c[2] != 0 || c[0] > 512 || c[1] > 512) continue;
    faces++;
    int bytes = Kit_FaceLightBytes(w, static_cast<int>(fi));
    for (int i = 0; i < bytes; i++) {
      int v = w.lighting[static_cast<std::size_t>(f.light_offset + i)];
      brightest = std::max(brightest, v);
      darkest = std::min(darkest, v);
    }
  }
  EXPECT_EQ(faces, 4) << "a 512x512 floor cut at 256-texel lines";
  EXPECT_GT(brightest, 200);
  // Exactly 24: no floor texel is darker than the ambient level, and some corner gets no light at
  // all.
  EXPECT_EQ(darkest, 24);
}

TEST(WorldBuilder, RefusesWhatItCannotBuild) {
  kit_world_desc base = Kit_SampleLevelDescription();
  struct {
    const char* what;
    void (*change)(kit_world_desc&);
    const char* message;
  } cases[] = {
      {"no open box", [](kit_world_desc& d) { d.boxes.clear(); }, "no open box"},
      {"flat box", [](kit_world_desc& d) { d.boxes[1].maxs[2] = d.boxes[1].mins[2]; }, "box 1 has no volume"},
      {"unknown texture", [](kit_world_desc& d) { d.boxes[0].wall_texture = "nothing"; },
       "texture \"nothing\" is not in the texture list"},
      {"out of range", [](kit_world_desc& d) { d.boxes[0].maxs[0] = 40000; },
       "the world does not fit the 16-bit bounds"},
      {"empty submodel", [](kit_world_desc& d) { d.submodels[1].boxes.clear(); }, "submodel 2 has no box"},
  };
  // Each case changes a fresh copy of the sample description, so only one fault is present at a
  // time, and the error text must match exactly.
  for (const auto& c : cases) {
    kit_world_desc d = base;
    c.change(d);
    kit_bsp out;
    std::string error;
    EXPECT_FALSE(Kit_BuildWorld(d, out, &error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
  }
}

// A single room: one open leaf, six faces, all-visible row of one leaf.
TEST(WorldBuilder, BuildsTheSmallestWorld) {
  // Only the sizes are set; the box's mins are left as default-constructed.
  kit_world_desc d;
  d.textures = Kit_SampleWorldTextures();
  kit_world_box room;
  room.maxs[0] = room.maxs[1] = 128;
  room.maxs[2] = 96;
  room.floor_texture = room.ceiling_texture = room.wall_texture = KIT_TEX_WALL;
  d.boxes = {room};
  kit_bsp w;
  std::string error;
  ASSERT_TRUE(Kit_BuildWorld(d, w, &error)) << error;
  ExpectWellFormed(w);
  EXPECT_EQ(w.leaves.size(), 2u);
  EXPECT_EQ(w.faces.size(), 6u);
  // Six nodes, one for each wall plane, each with a face; eight corner vertices.
  EXPECT_EQ(w.nodes.size(), 6u);
  EXPECT_EQ(w.vertices.size(), 8u);
  EXPECT_EQ(w.edges.size(), 13u) << "twelve shared edges and the unused edge 0";
  kit_bytes row;
  // One open leaf needs a 1-byte row, and its own bit 0 gives the value 1.
  ASSERT_TRUE(Kit_ExpandVisRow(w.visibility, w.leaves[1].visibility_offset, 1, row));
  EXPECT_EQ(row[0], 1);
  kit_bsp back;
  // Writing, reading and writing again must reproduce the same bytes.
  ASSERT_TRUE(Kit_ReadBsp(Kit_WriteBsp(w), back, &error)) << error;
  EXPECT_EQ(Kit_WriteBsp(back), Kit_WriteBsp(w));
}

TEST(VisibilityRows, CompressRunsOfZeros) {
  struct {
    kit_bytes row, packed;
  } cases[] = {
      {{0xFF, 0x01}, {0xFF, 0x01}},
      {{0, 0, 0, 0, 0, 0x80}, {0, 5, 0x80}},
      {kit_bytes(300, 0), {0, 255, 0, 45}},
      {{0x10, 0, 0x20, 0}, {0x10, 0, 1, 0x20, 0, 1}},
  };
  // Non-zero bytes are copied as they are; a run of zeros becomes 0 and its length. Example: 300
  // zeros become 0 255 0 45, as one count tops out at 255.
  for (const auto& c : cases) {
    EXPECT_EQ(Kit_CompressVisRow(c.row), c.packed);
    kit_bytes back;
    ASSERT_TRUE(Kit_ExpandVisRow(c.packed, 0, static_cast<int>(c.row.size()), back));
    EXPECT_EQ(back, c.row);
  }
  kit_bytes row;
  // {0, 9} asks for 9 zeros in a row of 2 bytes, so expansion must fail.
  EXPECT_FALSE(Kit_ExpandVisRow(kit_bytes{0, 9}, 0, 2, row)) << "a run past the row";
  // Offset -1 expands to a row of all ones, every leaf visible, without reading the data.
  ASSERT_TRUE(Kit_ExpandVisRow(kit_bytes{}, -1, 3, row));
  EXPECT_EQ(row, (kit_bytes{0xFF, 0xFF, 0xFF}));
}

TEST(RampWorld, HasOneSlopedPlaneUsedByTheTreeTheFacesAndTheHulls) {
  kit_bsp w = Kit_RampWorld();
  ExpectWellFormed(w);
  const kit_bsp_plane ramp = Kit_RampPlane();
  EXPECT_EQ(ramp.type, KIT_PLANE_ANY_X + 2);
  int sloped_planes = 0, sloped_faces = 0;
  // Every plane of type KIT_PLANE_ANY_X or above counts as sloped.
  for (const kit_bsp_plane& p : w.planes) sloped_planes += p.type >= KIT_PLANE_ANY_X;
  EXPECT_EQ(sloped_planes, 3) << "the slope in hull 0 and moved for hulls 1 and 2";
  for (const kit_bsp_face& f : w.faces)
    sloped_faces += w.planes[static_cast<std::size_t>(f.plane)].type >= KIT_PLANE_ANY_X;
  EXPECT_EQ(sloped_faces, 1);
  EXPECT_EQ(w.faces.size(), 7u);

  const kit_bsp_submodel& m = w.submodels[0];
  struct {
    kit_vec3 point;
    // The expected contents at the point in hulls 0, 1 and 2.
    int hull0, hull1, hull2;
  } cases[] = {
      {{48, 128, 64}, KIT_CONTENTS_EMPTY, KIT_CONTENTS_EMPTY, KIT_CONTENTS_EMPTY},    // over the flat floor
      {{200, 128, 76}, KIT_CONTENTS_EMPTY, KIT_CONTENTS_SOLID, KIT_CONTENTS_SOLID},   // 8 above the slope
      {{150, 128, 110}, KIT_CONTENTS_EMPTY, KIT_CONTENTS_EMPTY, KIT_CONTENTS_EMPTY},  // well above it
      {{200, 128, 40}, KIT_CONTENTS_SOLID, KIT_CONTENTS_SOLID, KIT_CONTENTS_SOLID},   // under it
      {{128, 128, -8}, KIT_CONTENTS_SOLID, KIT_CONTENTS_SOLID, KIT_CONTENTS_SOLID},   // below the floor
  };
  for (const auto& c : cases) {
    // The point's leaf in the world tree gives hull 0's contents; hulls 1 and 2 return contents
    // directly.
    int leaf = Kit_PointLeaf(w, m.head_nodes[0], c.point);
    EXPECT_EQ(w.leaves[static_cast<std::size_t>(leaf)].contents, c.hull0);
    EXPECT_EQ(Kit_HullContents(w, m.head_nodes[1], c.point), c.hull1);
    EXPECT_EQ(Kit_HullContents(w, m.head_nodes[2], c.point), c.hull2);
  }
  // Hull 1 keeps the box's lowest corner on the slope: at x = 200 the slope is at
  // z = 68; the box's corner (x + 16, z - 24) touches it at z = 100.
  EXPECT_EQ(Kit_HullContents(w, m.head_nodes[1], kit_vec3{200, 128, 100.5f}), KIT_CONTENTS_EMPTY);
  // The two heights straddle 100, 0.5 above and below where the box's corner meets the slope.
  EXPECT_EQ(Kit_HullContents(w, m.head_nodes[1], kit_vec3{200, 128, 99.5f}), KIT_CONTENTS_SOLID);
}

}  // namespace
