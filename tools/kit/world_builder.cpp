// The world builder: boxes of open space, water and sky carved out of solid, and
// solid-box submodels, turned into a brush world by axial splitting (see the header
// for the construction).
#include "tools/kit/world_builder.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace {

// Every open box is widened by this much on each side to form the world's region, so the outermost
// open pieces always border solid. It also sets the extra room (this plus 64) checked and used for
// submodel clip hulls.
constexpr int MARGIN = 64;          // solid kept around the open space
// A submodel's render tree covers its boxes' bounds widened by this much, so the solid boxes are
// surrounded by empty pieces that can carry their faces.
constexpr int SUBMODEL_MARGIN = 8;  // open space kept around a submodel
// Regions are accepted only within -32000..32000 on every axis, checked by InRange.
constexpr int COORD_LIMIT = 32000;  // file bounds are 16-bit
// Caps the world's file leaves after leaf 0, checked before any visibility row is built.
constexpr int MAX_VISIBLE_LEAVES = 8192;
// Owner of pieces that come from no box: the default contents of a tree and the grown boxes of a
// clip hull.
constexpr int NO_OWNER = -1;

// An axis-aligned box on integer coordinates, half-open in use: Overlaps treats touching faces as
// not overlapping.
struct region {
  int mins[3], maxs[3];
};

// A box of the k-d construction: later boxes win; boxes with the same key are
// interchangeable (same contents, same look).
struct kd_box {
  // Its index in the builder's box list is its priority: a higher index hides lower ones where
  // they overlap.
  region r;
  int contents;
  // Index of the box in the caller's box list, used to pick textures and ambient light; NO_OWNER
  // for grown hull boxes.
  int owner;
  // Boxes sharing a key merge into one piece where they meet; a key that differs from every box
  // key (the default's -1 or 1) keeps the default apart from the boxes.
  int key;
};

struct kd_leaf {
  region r;
  int contents;
  int owner;
  int key;
  // Index of the node whose side this leaf is, or -1 when the whole tree is this one leaf.
  int parent = -1;
};

struct kd_node {
  int axis = 0, dist = 0;
  // Index 0 is the front side (coordinates at or above dist on axis), index 1 the back side.
  int children[2] = {0, 0};  // >= 0 node, negative leaf -(i + 1)
  int parent = -1;
  region r;
};

struct kd_tree {
  std::vector<kd_node> nodes;
  std::vector<kd_leaf> leaves;
  // Either a node index, or -(leaf index + 1) when the whole region became a single piece.
  int root = 0;  // encoded as a child
};

// Strict tests, so boxes that only share a face do not overlap; e.g. x ranges [0,64] and [64,128]
// fail at the first test.
bool Overlaps(const region& a, const region& b) {
  for (int i = 0; i < 3; i++)
    if (a.mins[i] >= b.maxs[i] || b.mins[i] >= a.maxs[i]) return false;
  return true;
}

// Inclusive on both ends, so a box equal to the region contains it.
bool Contains(const region& outer, const region& inner) {
  for (int i = 0; i < 3; i++)
    if (outer.mins[i] > inner.mins[i] || inner.maxs[i] > outer.maxs[i]) return false;
  return true;
}

// What a subtree became: a uniform piece (not yet stored) or a node.
struct kd_result {
  // When leaf is true, contents, owner and key describe the piece and node is unused; otherwise
  // only node is meaningful.
  bool leaf;
  int contents, owner, key;
  int node;
};

// Builds one k-d tree from a box list and a default filling. The box list is held by reference and
// must outlive Build; Build moves the finished tree out, so each builder is used once.
class kd_builder {
 public:
  kd_builder(const std::vector<kd_box>& boxes, int default_contents, int default_key)
      : boxes_(boxes), default_contents_(default_contents), default_key_(default_key) {}

  // Only boxes overlapping the region are kept; Split narrows this list further at each level.
  kd_tree Build(const region& all) {
    std::vector<int> live;
    for (std::size_t i = 0; i < boxes_.size(); i++)
      if (Overlaps(boxes_[i].r, all)) live.push_back(static_cast<int>(i));
    // Split appends nodes as it finishes them, so a node's children always have lower indices than
    // the node; Store then records the root's parent as -1.
    kd_result top = Split(all, live);
    tree_.root = Store(top, all, -1);
    return std::move(tree_);
  }

 private:
  // Nodes already live in tree_.nodes and only get their parent here; a leaf piece is appended
  // now. The return value is the encoded child: a node index, or for leaf i the value -(i + 1),
  // which is what -size gives right after the push.
  int Store(const kd_result& result, const region& r, int parent) {
    if (!result.leaf) {
      tree_.nodes[static_cast<std::size_t>(result.node)].parent = parent;
      return result.node;
    }
    kd_leaf leaf;
    leaf.r = r;
    leaf.contents = result.contents;
    leaf.owner = result.owner;
    leaf.key = result.key;
    leaf.parent = parent;
    tree_.leaves.push_back(leaf);
    return -static_cast<int>(tree_.leaves.size());
  }

  // Returns a leaf result when one piece fills the region, else splits on an axial plane and
  // recurses into both halves.
  kd_result Split(const region& r, const std::vector<int>& live) {
    int top = -1;
    // Scans from the highest index down, so top is the latest live box that covers the whole
    // region; everything before it is hidden here.
    for (int i = static_cast<int>(live.size()) - 1; i >= 0 && top < 0; i--)
      if (Contains(boxes_[static_cast<std::size_t>(live[static_cast<std::size_t>(i)])].r, r))
        top = live[static_cast<std::size_t>(i)];
    // With no covering box the region's base is the default filling and key.
    int key = top >= 0 ? boxes_[static_cast<std::size_t>(top)].key : default_key_;
    std::vector<int> conflicts;
    // Only boxes after top can change the region, and those with top's key look the same as top,
    // so only later boxes of another key force a split. A conflicting box never covers the region
    // (top would then be it or later) yet overlaps it, so at least one of its faces lies strictly
    // inside the region, which keeps the candidate set non-empty.
    for (int b : live)
      if (b > top && boxes_[static_cast<std::size_t>(b)].key != key) conflicts.push_back(b);
    if (conflicts.empty()) {
      if (top >= 0) {
        const kd_box& b = boxes_[static_cast<std::size_t>(top)];
        return {true, b.contents, b.owner, b.key, 0};
      }
      return {true, default_contents_, NO_OWNER, default_key_, 0};
    }

    // The split plane: a face of a conflicting box inside the region, cutting as
    // few boxes as possible and balancing the rest.
    int best_axis = -1, best_value = 0;
    long best_score = 0;
    // Candidate planes are strictly inside the region, so both halves are smaller and the
    // recursion ends. The set orders by axis then value, so ties keep the lowest axis and value.
    std::set<std::pair<int, int>> candidates;
    for (int b : conflicts)
      for (int a = 0; a < 3; a++)
        for (int v :
             {boxes_[static_cast<std::size_t>(b)].r.mins[a], boxes_[static_cast<std::size_t>(b)].r.maxs[a]})
          if (v > r.mins[a] && v < r.maxs[a]) candidates.insert({a, v});
    for (const auto& [a, v] : candidates) {
      long cut = 0, front = 0, back = 0;
      for (int b : live) {
        const region& br = boxes_[static_cast<std::size_t>(b)].r;
        if (br.mins[a] >= v)
          front++;
        else if (br.maxs[a] <= v)
          back++;
        else
          cut++;
      }
      // Cutting a box costs four times one unit of imbalance. Example: of 5 live boxes, 1 cut, 3
      // in front and 1 behind gives 4 + |3 - 1| = 6.
      long score = cut * 4 + std::labs(front - back);
      if (best_axis < 0 || score < best_score) {
        best_axis = a;
        best_value = v;
        best_score = score;
      }
    }

    // Front keeps the upper part ([best_value, max]) and back the lower part ([min, best_value]),
    // matching the child order of kd_node.
    region sides[2] = {r, r};
    sides[0].mins[best_axis] = best_value;  // front: above the plane
    sides[1].maxs[best_axis] = best_value;
    kd_result child[2];
    for (int s = 0; s < 2; s++) {
      std::vector<int> sub;
      for (int b : live)
        if (Overlaps(boxes_[static_cast<std::size_t>(b)].r, sides[s])) sub.push_back(b);
      child[s] = Split(sides[s], sub);
    }
    // Two equal leaf pieces are not stored; the merged piece keeps child 0's owner, and the caller
    // stores it over the whole region.
    if (child[0].leaf && child[1].leaf && child[0].key == child[1].key &&
        child[0].contents == child[1].contents)
      return child[0];  // the same piece on both sides: one leaf

    // The node is pushed only after both subtrees are built, so its children hold lower node
    // indices; leaf pieces are stored after the node exists so they can name it as parent.
    kd_node node;
    node.axis = best_axis;
    node.dist = best_value;
    node.r = r;
    tree_.nodes.push_back(node);
    int index = static_cast<int>(tree_.nodes.size() - 1);
    for (int s = 0; s < 2; s++) {
      int stored = Store(child[s], sides[s], index);
      tree_.nodes[static_cast<std::size_t>(index)].children[s] = stored;
    }
    return {false, 0, 0, 0, index};
  }

  const std::vector<kd_box>& boxes_;
  int default_contents_, default_key_;
  kd_tree tree_;
};

// Sky counts as closed here: it gets faces and mark surfaces like solid, but is not open for
// ownership.
bool IsOpen(int contents) { return contents != KIT_CONTENTS_SOLID && contents != KIT_CONTENTS_SKY; }
bool IsLiquid(int contents) {
  return contents == KIT_CONTENTS_WATER || contents == KIT_CONTENTS_SLIME || contents == KIT_CONTENTS_LAVA;
}

// Widens every side by by units; e.g. [0,100] grown by 64 is [-64,164].
region Grow(const region& r, int by) {
  region g = r;
  for (int i = 0; i < 3; i++) {
    g.mins[i] -= by;
    g.maxs[i] += by;
  }
  return g;
}

region BoxRegion(const kit_world_box& b) {
  region r;
  for (int i = 0; i < 3; i++) {
    r.mins[i] = b.mins[i];
    r.maxs[i] = b.maxs[i];
  }
  return r;
}

// The solid pieces of a tree (solid and sky alike) grown by a hull box, clamped to
// the tree's region: the solid of that hull.
std::vector<kd_box> GrownSolids(const kd_tree& tree, const region& all, const kit_vec3& hull_mins,
                                const kit_vec3& hull_maxs) {
  // Each solid or sky leaf is widened by the hull: its mins move down by hull_maxs and its maxs up
  // by -hull_mins. With hull mins -16 and maxs 16, a solid span [0,64] becomes [-16,80]. The
  // result is clamped to all so the hull tree never leaves the world's region.
  std::vector<kd_box> out;
  for (const kd_leaf& leaf : tree.leaves) {
    if (IsOpen(leaf.contents)) continue;
    kd_box b;
    for (int i = 0; i < 3; i++) {
      b.r.mins[i] =
          std::max(all.mins[i], leaf.r.mins[i] - static_cast<int>(hull_maxs[static_cast<std::size_t>(i)]));
      b.r.maxs[i] =
          std::min(all.maxs[i], leaf.r.maxs[i] - static_cast<int>(hull_mins[static_cast<std::size_t>(i)]));
    }
    b.contents = KIT_CONTENTS_SOLID;
    b.owner = NO_OWNER;
    // All grown boxes share key 0, distinct from the hull tree's default key 1, so any overlap
    // with empty space forces a split.
    b.key = 0;
    out.push_back(b);
  }
  return out;
}

// Nodes of a tree in preorder (root first, so every child follows its parent).
void Preorder(const kd_tree& tree, int child, std::vector<int>& nodes, std::vector<int>& leaves) {
  if (child < 0) {
    leaves.push_back(-(child + 1));
    return;
  }
  nodes.push_back(child);
  const kd_node& n = tree.nodes[static_cast<std::size_t>(child)];
  Preorder(tree, n.children[0], nodes, leaves);
  Preorder(tree, n.children[1], nodes, leaves);
}

// Writes a clip tree; returns its head clip node (or the contents when the tree is
// a single piece, which a finished world never has).
int WriteClipTree(kit_bsp& world, const kd_tree& tree) {
  std::vector<int> order, leaves;
  Preorder(tree, tree.root, order, leaves);
  // No node means the root is a single leaf; its contents are returned in place of a clip node
  // number.
  if (order.empty()) return tree.leaves.at(0).contents;
  std::map<int, int> number;
  // Clip nodes are numbered in preorder after those already in the file, so the tree's head is
  // base.
  int base = static_cast<int>(world.clip_nodes.size());
  for (std::size_t i = 0; i < order.size(); i++) number[order[i]] = base + static_cast<int>(i);
  for (int n : order) {
    const kd_node& node = tree.nodes[static_cast<std::size_t>(n)];
    kit_vec3 normal = {0, 0, 0};
    normal[static_cast<std::size_t>(node.axis)] = 1;
    kit_bsp_clip_node c;
    c.plane = Kit_BspFindPlane(world, normal, static_cast<float>(node.dist), nullptr);
    for (int s = 0; s < 2; s++) {
      int child = node.children[s];
      // A clip node's child is another clip node number or, for a leaf, that leaf's contents
      // directly.
      c.children[s] =
          child >= 0 ? number[child] : tree.leaves[static_cast<std::size_t>(-(child + 1))].contents;
    }
    world.clip_nodes.push_back(c);
  }
  return base;
}

// Where two leaves touch: the axis, the coordinate and the shared rectangle (the
// rectangle's extent on the axis is the coordinate on both sides). *first_below is
// true when leaf a lies below the plane.
bool Touch(const region& a, const region& b, int& axis, int& coordinate, region& shared, bool& a_below) {
  // Tries the axes in order and reports the first on which one box's max equals the other's min
  // with an overlap of positive area on the other two axes; boxes meeting only along an edge or
  // corner give no face.
  for (int i = 0; i < 3; i++) {
    // below: a ends where b begins on axis i, so a is on the lower side.
    bool below = a.maxs[i] == b.mins[i];
    bool above = b.maxs[i] == a.mins[i];
    if (!below && !above) continue;
    region s;
    bool ok = true;
    for (int j = 0; j < 3; j++) {
      if (j == i) continue;
      s.mins[j] = std::max(a.mins[j], b.mins[j]);
      s.maxs[j] = std::min(a.maxs[j], b.maxs[j]);
      if (s.mins[j] >= s.maxs[j]) ok = false;
    }
    if (!ok) continue;
    // The shared rectangle is flat on the touching axis: e.g. a = [0,64] and b = [64,128] on x
    // give mins and maxs of 64 there.
    s.mins[i] = s.maxs[i] = below ? a.maxs[i] : a.mins[i];
    axis = i;
    coordinate = s.mins[i];
    shared = s;
    a_below = below;
    return true;
  }
  return false;
}

// Collects a's ancestors, then walks up from b; the first ancestor of b also above a is the lowest
// shared node. -1 when no shared node exists.
int LowestCommonNode(const kd_tree& tree, int leaf_a, int leaf_b) {
  std::set<int> above;
  for (int n = tree.leaves[static_cast<std::size_t>(leaf_a)].parent; n >= 0;
       n = tree.nodes[static_cast<std::size_t>(n)].parent)
    above.insert(n);
  for (int n = tree.leaves[static_cast<std::size_t>(leaf_b)].parent; n >= 0;
       n = tree.nodes[static_cast<std::size_t>(n)].parent)
    if (above.count(n)) return n;
  return -1;
}

// Cuts of [lo, hi] at the multiples of 256 inside it.
std::vector<int> Cuts(int lo, int hi) {
  // Returns lo, each multiple of the step strictly between lo and hi, then hi. With a step of 256,
  // lo = -300 and hi = 300 give first = -(300 / 256) * 256 = -256, so the cuts are -300, -256, 0,
  // 256, 300.
  std::vector<int> out = {lo};
  int step = KIT_MAX_EXTENT;
  int first = lo >= 0 ? (lo / step + 1) * step : -((-lo) / step) * step;
  // For negative lo the formula lands on lo itself when lo is a multiple, e.g. lo = -512 gives
  // first = -512; moving one step on keeps the cuts strictly above lo.
  if (first <= lo) first += step;
  for (int v = first; v < hi; v += step) out.push_back(v);
  out.push_back(hi);
  return out;
}

// One planned face piece; it keeps the tree-local leaves so they can be mapped to file leaves once
// the faces are numbered.
struct face_plan {
  kit_face_draft draft;
  std::vector<int> tree_leaves;  // the leaves (of its tree) that list it
  int tree = 0;                  // 0 the world, k submodel k
};

struct tree_layout {
  kd_tree tree;
  std::map<int, int> node_number;  // tree node -> file node
  // Tree leaves are mapped to file leaves; every solid piece maps to file leaf 0, which is shared.
  std::map<int, int> leaf_number;  // tree leaf -> file leaf (solid pieces -> 0)
  std::vector<int> order;          // tree nodes in preorder
  std::vector<int> leaf_order;     // tree leaves in preorder
};

// Shared state of one world build; error holds the message when a step fails.
struct builder_context {
  const kit_world_desc& desc;
  kit_bsp& out;
  std::map<std::string, int> texture_numbers;
  std::string error;
};

// Walls take the wall texture. On the vertical axis, facing_sign is the direction the face looks
// into the open piece: seen from inside a box, a face looking up is its floor; seen from outside a
// solid box, a face looking up is its top, so the box's ceiling texture is used, and looking down
// gives its floor texture.
std::string TextureFor(const kit_world_box& box, bool inside, int facing_axis, int facing_sign) {
  if (facing_axis != 2) return box.wall_texture;
  bool up = facing_sign > 0;
  if (inside) return up ? box.floor_texture : box.ceiling_texture;
  return up ? box.ceiling_texture : box.floor_texture;
}

// The faces between the pieces of one tree. boxes are the tree's owners; solid_owner
// is true for submodels (the solid box gives the texture).
bool PlanFaces(builder_context& ctx, const tree_layout& layout, const std::vector<kit_world_box>& boxes,
               bool solid_owner, int tree_number, std::vector<face_plan>& plans) {
  // Compares every pair of leaves, so the cost grows with the square of the leaf count.
  const kd_tree& tree = layout.tree;
  std::size_t count = tree.leaves.size();
  for (std::size_t i = 0; i < count; i++) {
    for (std::size_t j = i + 1; j < count; j++) {
      const kd_leaf& li = tree.leaves[i];
      const kd_leaf& lj = tree.leaves[j];
      // No face between two solid pieces, or between pieces of the same contents and key, which
      // look the same.
      if (li.contents == lj.contents && (li.contents == KIT_CONTENTS_SOLID || li.key == lj.key)) continue;
      // Solid and sky pieces never see each other, so at least one side must be open.
      if (!IsOpen(li.contents) && !IsOpen(lj.contents)) continue;
      int axis, coordinate;
      region shared;
      bool i_below;
      if (!Touch(li.r, lj.r, axis, coordinate, shared, i_below)) continue;
      // The face is stored on the lowest node above both leaves, so the split that separates them
      // must lie in the face's plane; otherwise the face could not be assigned to a node.
      int node = LowestCommonNode(tree, static_cast<int>(i), static_cast<int>(j));
      if (node < 0 || tree.nodes[static_cast<std::size_t>(node)].axis != axis ||
          tree.nodes[static_cast<std::size_t>(node)].dist != coordinate) {
        ctx.error = "internal: a face between two leaves is not on their common node's plane";
        return false;
      }
      // Both directions: the face looks into a (from b).
      for (int dir = 0; dir < 2; dir++) {
        // Each direction makes faces that look into the open leaf a; when both leaves are open,
        // both directions may produce faces.
        std::size_t a = dir == 0 ? i : j, b = dir == 0 ? j : i;
        const kd_leaf& la = tree.leaves[a];
        const kd_leaf& lb = tree.leaves[b];
        if (!IsOpen(la.contents)) continue;
        int owner;
        bool inside;
        // Against solid, a world face belongs to the open box it is seen from (inside), a submodel
        // face to the solid box it lies on (outside).
        if (lb.contents == KIT_CONTENTS_SOLID) {
          owner = solid_owner ? lb.owner : la.owner;
          inside = !solid_owner;
        } else if (lb.contents == KIT_CONTENTS_SKY) {
          owner = lb.owner;
          inside = false;
        } else if (la.contents != lb.contents) {
          owner = IsLiquid(lb.contents) ? lb.owner : la.owner;
          inside = owner == la.owner;
        } else {
          continue;
        }
        // A NO_OWNER or out-of-range owner stops the build with an internal error.
        if (owner < 0 || owner >= static_cast<int>(boxes.size())) {
          ctx.error = "internal: a face without an owning box";
          return false;
        }
        bool a_below = (a == i) ? i_below : !i_below;
        // When a is below the plane the face looks down (-1) into it, else up (+1).
        int facing_sign = a_below ? -1 : 1;  // looks into a
        const kit_world_box& box = boxes[static_cast<std::size_t>(owner)];
        std::string texture = TextureFor(box, inside, axis, facing_sign);
        auto found = ctx.texture_numbers.find(texture);
        if (found == ctx.texture_numbers.end()) {
          ctx.error = "texture \"" + texture + "\" is not in the texture list";
          return false;
        }
        // Names starting with "sky" or "*" get the special mapping flag and are left unlit.
        bool special = texture.rfind("sky", 0) == 0 || texture.rfind("*", 0) == 0;
        kit_vec3 normal = {0, 0, 0};
        normal[static_cast<std::size_t>(axis)] = 1;
        kit_vec3 s_axis, t_axis;
        Kit_TextureAxes(normal, s_axis, t_axis);
        int mapping = Kit_BspFindMapping(ctx.out, s_axis, 0, t_axis, 0, found->second,
                                         special ? KIT_MAPPING_SPECIAL : 0);
        bool flipped;
        int plane = Kit_BspFindPlane(ctx.out, normal, static_cast<float>(coordinate), &flipped);

        // u and v are the other two axes in cyclic order: axis 0 gives 1 and 2, axis 1 gives 2 and
        // 0, axis 2 gives 0 and 1.
        int u = (axis + 1) % 3, v = (axis + 2) % 3;
        // The shared rectangle is split into pieces at the step multiples on both axes; a
        // rectangle spanning -300..300 on u and 0..100 on v gives four pieces.
        std::vector<int> us = Cuts(shared.mins[u], shared.maxs[u]);
        std::vector<int> vs = Cuts(shared.mins[v], shared.maxs[v]);
        for (std::size_t iu = 0; iu + 1 < us.size(); iu++) {
          for (std::size_t iv = 0; iv + 1 < vs.size(); iv++) {
            auto corner = [&](int cu, int cv) {
              kit_vec3 p;
              p[static_cast<std::size_t>(axis)] = static_cast<float>(coordinate);
              p[static_cast<std::size_t>(u)] = static_cast<float>(cu);
              p[static_cast<std::size_t>(v)] = static_cast<float>(cv);
              return p;
            };
            int u0 = us[iu], u1 = us[iu + 1], v0 = vs[iv], v1 = vs[iv + 1];
            face_plan plan;
            // Clockwise seen from the side the face looks out of.
            if (facing_sign > 0)
              plan.draft.points = {corner(u0, v0), corner(u0, v1), corner(u1, v1), corner(u1, v0)};
            else
              plan.draft.points = {corner(u0, v0), corner(u1, v0), corner(u1, v1), corner(u0, v1)};
            // The plane is found with a +axis normal; side 1 marks faces that look towards -axis,
            // so the flipped result of the lookup is not needed.
            plan.draft.plane = plane;
            plan.draft.side = facing_sign < 0 ? 1 : 0;
            plan.draft.mapping = mapping;
            // The file node number of the shared node, used later to sort and group faces by node.
            plan.draft.node = layout.node_number.at(node);
            plan.draft.lit = !special;
            plan.draft.ambient = box.ambient;
            plan.tree = tree_number;
            // Listed by every leaf it borders that is not solid (sky included).
            if (li.contents != KIT_CONTENTS_SOLID) plan.tree_leaves.push_back(static_cast<int>(i));
            if (lj.contents != KIT_CONTENTS_SOLID) plan.tree_leaves.push_back(static_cast<int>(j));
            plans.push_back(plan);
          }
        }
      }
    }
  }
  return true;
}

// Lays out one render tree in the file: open leaves get file numbers from
// first_leaf on (solid pieces are leaf 0), nodes from the current node count.
void LayoutTree(kit_bsp& out, tree_layout& layout, int visibility_offset_default) {
  // Fills order and leaf_order; node numbers then follow preorder from the file's current node
  // count, so the tree's root node gets the lowest number.
  Preorder(layout.tree, layout.tree.root, layout.order, layout.leaf_order);
  int base = static_cast<int>(out.nodes.size());
  for (std::size_t i = 0; i < layout.order.size(); i++)
    layout.node_number[layout.order[i]] = base + static_cast<int>(i);
  for (int l : layout.leaf_order) {
    const kd_leaf& leaf = layout.tree.leaves[static_cast<std::size_t>(l)];
    if (layout.leaf_number.count(l)) continue;
    // Solid pieces are not written; sky and open pieces get their own file leaves, numbered in
    // preorder.
    if (!IsOpen(leaf.contents) && leaf.contents == KIT_CONTENTS_SOLID) {
      layout.leaf_number[l] = 0;
      continue;
    }
    kit_bsp_leaf fl;
    fl.contents = leaf.contents;
    fl.visibility_offset = visibility_offset_default;
    for (int i = 0; i < 3; i++) {
      fl.mins[i] = leaf.r.mins[i];
      fl.maxs[i] = leaf.r.maxs[i];
    }
    out.leaves.push_back(fl);
    layout.leaf_number[l] = static_cast<int>(out.leaves.size() - 1);
  }
  for (int n : layout.order) {
    const kd_node& node = layout.tree.nodes[static_cast<std::size_t>(n)];
    kit_bsp_node fn;
    kit_vec3 normal = {0, 0, 0};
    normal[static_cast<std::size_t>(node.axis)] = 1;
    fn.plane = Kit_BspFindPlane(out, normal, static_cast<float>(node.dist), nullptr);
    for (int s = 0; s < 2; s++) {
      int child = node.children[s];
      // Leaf children are encoded as -(file leaf + 1), so any solid piece becomes -1 (leaf 0).
      fn.children[s] = child >= 0 ? layout.node_number.at(child) : -(layout.leaf_number.at(-(child + 1)) + 1);
    }
    out.nodes.push_back(fn);
  }
}

// Node bounds: the union of the open leaves below (the node's region when none).
void NodeBounds(kit_bsp& out, const tree_layout& layout) {
  // Reverse preorder finishes every child node before its parent, so child bounds are ready when
  // the parent reads them.
  for (auto it = layout.order.rbegin(); it != layout.order.rend(); ++it) {
    kit_bsp_node& fn = out.nodes[static_cast<std::size_t>(layout.node_number.at(*it))];
    bool any = false;
    for (int s = 0; s < 2; s++) {
      int child = fn.children[s];
      const int* mins;
      const int* maxs;
      if (child >= 0) {
        mins = out.nodes[static_cast<std::size_t>(child)].mins;
        maxs = out.nodes[static_cast<std::size_t>(child)].maxs;
      } else {
        int leaf = -(child + 1);
        // Leaf 0 is the shared solid leaf and adds nothing to the bounds.
        if (leaf == 0) continue;
        mins = out.leaves[static_cast<std::size_t>(leaf)].mins;
        maxs = out.leaves[static_cast<std::size_t>(leaf)].maxs;
      }
      for (int i = 0; i < 3; i++) {
        fn.mins[i] = any ? std::min(fn.mins[i], mins[i]) : mins[i];
        fn.maxs[i] = any ? std::max(fn.maxs[i], maxs[i]) : maxs[i];
      }
      any = true;
    }
    // A node with only solid children below falls back to its own region.
    if (!any) {
      const region& r = layout.tree.nodes[static_cast<std::size_t>(*it)].r;
      for (int i = 0; i < 3; i++) {
        fn.mins[i] = r.mins[i];
        fn.maxs[i] = r.maxs[i];
      }
    }
  }
}

// Visibility of the world's open leaves (file leaves 1..count).
bool BuildVisibility(builder_context& ctx, const tree_layout& layout, int count) {
  // A portal is the shared rectangle between two non-solid world leaves, seen from the leaf that
  // owns the list.
  struct portal {
    region r;
    int axis, coordinate, sign;  // sign: +1 when it leads towards +axis
    int to;                      // file leaf
  };
  // Indexed by file leaf, with 0 unused; count is the number of file leaves after 0, so every
  // world file leaf has a list.
  std::vector<std::vector<portal>> portals(static_cast<std::size_t>(count + 1));
  const kd_tree& tree = layout.tree;
  for (std::size_t i = 0; i < tree.leaves.size(); i++) {
    if (tree.leaves[i].contents == KIT_CONTENTS_SOLID) continue;
    for (std::size_t j = i + 1; j < tree.leaves.size(); j++) {
      if (tree.leaves[j].contents == KIT_CONTENTS_SOLID) continue;
      int axis, coordinate;
      region shared;
      bool i_below;
      if (!Touch(tree.leaves[i].r, tree.leaves[j].r, axis, coordinate, shared, i_below)) continue;
      int fi = layout.leaf_number.at(static_cast<int>(i)), fj = layout.leaf_number.at(static_cast<int>(j));
      // Each touching pair gives one portal in each leaf's list, with opposite signs: from the
      // lower leaf it leads towards +axis.
      portals[static_cast<std::size_t>(fi)].push_back({shared, axis, coordinate, i_below ? 1 : -1, fj});
      portals[static_cast<std::size_t>(fj)].push_back({shared, axis, coordinate, i_below ? -1 : 1, fi});
    }
  }
  // q lies partly in front of p (on the side p leads to).
  auto in_front = [](const portal& p, const portal& q) {
    // For a portal leading towards +axis, q must reach above the plane; for one leading towards
    // -axis, below it.
    return p.sign > 0 ? q.r.maxs[p.axis] > p.coordinate : q.r.mins[p.axis] < p.coordinate;
  };
  // p lies partly behind q (on the side q is entered from).
  auto behind = [](const portal& q, const portal& p) {
    // q is entered from below when its sign is +1, so p must reach below q's plane, and the mirror
    // case otherwise.
    return q.sign > 0 ? p.r.mins[q.axis] < q.coordinate : p.r.maxs[q.axis] > q.coordinate;
  };
  // One bit per leaf 1..count, eight per byte; count = 10 gives 2 bytes.
  int row_bytes = (count + 7) >> 3;
  std::map<kit_bytes, int> known_rows;
  // A leaf sees itself and each direct neighbour; beyond a neighbour, the flood from that portal
  // only passes portals that lie ahead of the first portal and whose entry side reaches back
  // towards it.
  for (int leaf = 1; leaf <= count; leaf++) {
    std::vector<bool> sees(static_cast<std::size_t>(count + 1), false);
    sees[static_cast<std::size_t>(leaf)] = true;
    for (const portal& p : portals[static_cast<std::size_t>(leaf)]) {
      sees[static_cast<std::size_t>(p.to)] = true;
      std::vector<bool> reached(static_cast<std::size_t>(count + 1), false);
      // reached is fresh for each first portal, so a leaf blocked through one portal can still be
      // reached through another.
      reached[static_cast<std::size_t>(leaf)] = reached[static_cast<std::size_t>(p.to)] = true;
      std::vector<int> stack = {p.to};
      while (!stack.empty()) {
        int at = stack.back();
        stack.pop_back();
        for (const portal& q : portals[static_cast<std::size_t>(at)]) {
          if (reached[static_cast<std::size_t>(q.to)]) continue;
          if (!in_front(p, q) || !behind(q, p)) continue;
          reached[static_cast<std::size_t>(q.to)] = true;
          sees[static_cast<std::size_t>(q.to)] = true;
          stack.push_back(q.to);
        }
      }
    }
    kit_bytes row(static_cast<std::size_t>(row_bytes), 0);
    // Leaf k sets bit (k - 1) & 7 of byte (k - 1) >> 3: leaf 9 is bit 0 of byte 1.
    for (int k = 1; k <= count; k++)
      if (sees[static_cast<std::size_t>(k)])
        row[static_cast<std::size_t>((k - 1) >> 3)] |= static_cast<unsigned char>(1 << ((k - 1) & 7));
    kit_bytes packed = Kit_CompressVisRow(row);
    // Identical compressed rows are stored once; a leaf whose row was seen before gets the offset
    // of the first copy.
    auto [it, added] = known_rows.emplace(packed, static_cast<int>(ctx.out.visibility.size()));
    if (added) Kit_PutBytes(ctx.out.visibility, packed);
    ctx.out.leaves[static_cast<std::size_t>(leaf)].visibility_offset = it->second;
  }
  return true;
}

// Every bound must lie in -COORD_LIMIT..COORD_LIMIT on all three axes.
bool InRange(const region& r) {
  for (int i = 0; i < 3; i++)
    if (r.mins[i] < -COORD_LIMIT || r.maxs[i] > COORD_LIMIT) return false;
  return true;
}

}  // namespace

// Builds a box from its two corners, its three texture names, its ambient light and its contents;
// corners are stored as given and are checked only when the world is built.
kit_world_box Kit_WorldBox(int x0, int y0, int z0, int x1, int y1, int z1, const char* floor,
                           const char* ceiling, const char* wall, int ambient, int contents) {
  kit_world_box b;
  b.mins[0] = x0;
  b.mins[1] = y0;
  b.mins[2] = z0;
  b.maxs[0] = x1;
  b.maxs[1] = y1;
  b.maxs[2] = z1;
  b.contents = contents;
  b.floor_texture = floor;
  b.ceiling_texture = ceiling;
  b.wall_texture = wall;
  b.ambient = ambient;
  return b;
}

// Writes each entity as a brace block with one quoted "key" "value" line per pair, in the pair
// order given.
std::string Kit_EntityText(const std::vector<kit_entity>& entities) {
  std::string text;
  for (const kit_entity& e : entities) {
    text += "{\n";
    for (const auto& [key, value] : e) text += "\"" + key + "\" \"" + value + "\"\n";
    text += "}\n";
  }
  return text;
}

// The origin is written with %g, so whole numbers carry no decimals; the style pair is added only
// for a nonzero style.
kit_entity Kit_LightEntity(const kit_point_light& light) {
  char origin[64];
  std::snprintf(origin, sizeof origin, "%g %g %g", static_cast<double>(light.origin[0]),
                static_cast<double>(light.origin[1]), static_cast<double>(light.origin[2]));
  kit_entity e = {{"classname", "light"}, {"origin", origin}, {"light", std::to_string(light.intensity)}};
  if (light.style != 0) e.push_back({"style", std::to_string(light.style)});
  return e;
}

// Rebuilds out from scratch. Order matters: the render trees are laid out before faces (faces name
// file nodes), faces are sorted by node before they are added, mark surfaces and light maps follow
// the face numbering, and clip hulls come last. On failure out holds whatever was built so far.
bool Kit_BuildWorld(const kit_world_desc& desc, kit_bsp& out, std::string* error) {
  out = kit_bsp{};
  builder_context ctx{desc, out, {}, {}};
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };

  // Boxes and bounds.
  bool any_open = false;
  // bounds becomes the union of the open boxes; the first box seeds it so the zero start never
  // counts.
  region bounds{};
  auto check_box = [&](const kit_world_box& b) {
    for (int i = 0; i < 3; i++)
      if (b.mins[i] >= b.maxs[i]) return false;
    return true;
  };
  for (std::size_t i = 0; i < desc.boxes.size(); i++) {
    const kit_world_box& b = desc.boxes[i];
    if (!check_box(b)) return fail("box " + std::to_string(i) + " has no volume");
    if (b.contents == KIT_CONTENTS_SOLID) return fail("box " + std::to_string(i) + " is solid");
    region r = BoxRegion(b);
    // Boxes must be open: solid is what remains outside them, and a solid box is rejected.
    if (!any_open) bounds = r;
    for (int a = 0; a < 3; a++) {
      bounds.mins[a] = std::min(bounds.mins[a], r.mins[a]);
      bounds.maxs[a] = std::max(bounds.maxs[a], r.maxs[a]);
    }
    any_open = true;
  }
  if (!any_open) return fail("no open box");
  // With the 64-unit margin, boxes spanning x 0..512 give a world region of -64..576.
  region all = Grow(bounds, MARGIN);
  if (!InRange(all)) return fail("the world does not fit the 16-bit bounds");

  // Texture numbers follow the order of desc.textures; with duplicate names the first index is
  // kept.
  for (std::size_t i = 0; i < desc.textures.size(); i++) {
    ctx.texture_numbers.emplace(desc.textures[i].name, static_cast<int>(i));
    out.textures.push_back(desc.textures[i]);
  }

  // The world's render tree: identical-looking boxes share a key, so their pieces merge.
  std::vector<kd_box> boxes;
  // Each box's key is the index of the first earlier box with the same contents, textures and
  // ambient light, else its own index; e.g. boxes 0 and 2 alike give box 2 the key 0, so where
  // they meet they form one piece with no face between them.
  for (std::size_t i = 0; i < desc.boxes.size(); i++) {
    const kit_world_box& b = desc.boxes[i];
    int key = static_cast<int>(i);
    for (std::size_t j = 0; j < i; j++) {
      const kit_world_box& o = desc.boxes[j];
      if (o.contents == b.contents && o.floor_texture == b.floor_texture &&
          o.ceiling_texture == b.ceiling_texture && o.wall_texture == b.wall_texture &&
          o.ambient == b.ambient) {
        key = static_cast<int>(j);
        break;
      }
    }
    boxes.push_back({BoxRegion(b), b.contents, static_cast<int>(i), key});
  }
  std::vector<tree_layout> layouts(1 + desc.submodels.size());
  // Solid filling with key -1, which no box key equals, so every open box splits the solid.
  layouts[0].tree = kd_builder(boxes, KIT_CONTENTS_SOLID, -1).Build(all);

  // File leaf 0 is pushed first, so the world's open and sky leaves are numbered from 1 and all
  // solid pieces point at 0.
  out.leaves.push_back(kit_bsp_leaf{});  // leaf 0: the solid outside
  LayoutTree(out, layouts[0], -1);
  // Counts every world leaf after 0, sky leaves included; submodel leaves come later and are not
  // counted.
  int visible_leaves = static_cast<int>(out.leaves.size()) - 1;
  if (visible_leaves < 1) return fail("no open leaf");
  // Checked before any submodel leaf is added, so the count covers the world alone.
  if (visible_leaves > MAX_VISIBLE_LEAVES) return fail("more leaves than a visibility row holds");

  // Submodels: solid boxes in open space.
  std::vector<region> submodel_bounds;
  for (std::size_t k = 0; k < desc.submodels.size(); k++) {
    const kit_world_submodel& sm = desc.submodels[k];
    if (sm.boxes.empty()) return fail("submodel " + std::to_string(k + 1) + " has no box");
    std::vector<kd_box> solid;
    region sb = BoxRegion(sm.boxes[0]);
    for (std::size_t i = 0; i < sm.boxes.size(); i++) {
      const kit_world_box& b = sm.boxes[i];
      if (!check_box(b)) return fail("a box of submodel " + std::to_string(k + 1) + " has no volume");
      int key = static_cast<int>(i);
      for (std::size_t j = 0; j < i; j++) {
        const kit_world_box& o = sm.boxes[j];
        if (o.floor_texture == b.floor_texture && o.ceiling_texture == b.ceiling_texture &&
            o.wall_texture == b.wall_texture && o.ambient == b.ambient) {
          key = static_cast<int>(j);
          break;
        }
      }
      region r = BoxRegion(b);
      for (int a = 0; a < 3; a++) {
        sb.mins[a] = std::min(sb.mins[a], r.mins[a]);
        sb.maxs[a] = std::max(sb.maxs[a], r.maxs[a]);
      }
      solid.push_back({r, KIT_CONTENTS_SOLID, static_cast<int>(i), key});
    }
    // The render tree spans the submodel's bounds plus 8, with empty as default; the range check
    // uses a 128-unit growth because the submodel's clip hulls use that region.
    region around = Grow(sb, SUBMODEL_MARGIN);
    if (!InRange(Grow(sb, MARGIN + 64)))
      return fail("submodel " + std::to_string(k + 1) + " is out of range");
    submodel_bounds.push_back(sb);
    // Submodel boxes are all solid, so keys compare only textures and ambient light; the default
    // key -1 keeps the empty filling apart.
    layouts[k + 1].tree = kd_builder(solid, KIT_CONTENTS_EMPTY, -1).Build(around);
    LayoutTree(out, layouts[k + 1], -1);
  }
  // Bounds are taken only after every tree is laid out, when all file nodes and leaves exist.
  for (tree_layout& layout : layouts) NodeBounds(out, layout);

  // Faces, grouped by the node that holds them, the world's first.
  std::vector<face_plan> plans;
  if (!PlanFaces(ctx, layouts[0], desc.boxes, false, 0, plans)) return fail(ctx.error);
  for (std::size_t k = 0; k < desc.submodels.size(); k++)
    if (!PlanFaces(ctx, layouts[k + 1], desc.submodels[k].boxes, true, static_cast<int>(k + 1), plans))
      return fail(ctx.error);
  // Trees are laid out one after another, so every node number of tree t exceeds those of tree t -
  // 1; sorting by node therefore keeps each tree's faces together in tree order, and the stable
  // sort keeps the planned order within a node.
  std::stable_sort(plans.begin(), plans.end(),
                   [](const face_plan& a, const face_plan& b) { return a.draft.node < b.draft.node; });
  // Each model's faces on their own: a moving submodel shares no edge with the world.
  int first_face = static_cast<int>(out.faces.size());
  // Faces are handed over one tree at a time, in sorted order, so plans[i] is taken to be face
  // first_face + i below.
  for (std::size_t t = 0; t < layouts.size(); t++) {
    std::vector<kit_face_draft> drafts;
    for (const face_plan& p : plans)
      if (p.tree == static_cast<int>(t)) drafts.push_back(p.draft);
    Kit_BspAddFaces(out, drafts);
  }
  // The file stores these numbers in 16 bits, so counts above 65535 are rejected.
  if (out.vertices.size() > 65535 || out.edges.size() > 65535 || out.faces.size() > 65535)
    return fail("too many vertices, edges or faces for the file's 16-bit numbers");

  // Node face ranges, mark surfaces, submodel face ranges.
  std::vector<std::vector<int>> leaf_faces(out.leaves.size());
  std::vector<int> tree_first(layouts.size(), -1), tree_count(layouts.size(), 0);
  // Faces of one node are contiguous after the sort, so the first face seen starts the node's
  // range and each further one extends it.
  for (std::size_t i = 0; i < plans.size(); i++) {
    int face = first_face + static_cast<int>(i);
    kit_bsp_node& node = out.nodes[static_cast<std::size_t>(plans[i].draft.node)];
    if (node.face_count == 0) node.first_face = face;
    node.face_count++;
    int t = plans[i].tree;
    if (tree_first[static_cast<std::size_t>(t)] < 0) tree_first[static_cast<std::size_t>(t)] = face;
    tree_count[static_cast<std::size_t>(t)]++;
    // Tree leaves are mapped through the tree's own layout; a face between two open leaves is
    // listed by both.
    for (int l : plans[i].tree_leaves)
      leaf_faces[static_cast<std::size_t>(layouts[static_cast<std::size_t>(t)].leaf_number.at(l))].push_back(
          face);
  }
  // Each leaf's mark surfaces form one contiguous range; leaf 0 gets an empty one.
  for (std::size_t l = 0; l < out.leaves.size(); l++) {
    out.leaves[l].first_mark_surface = static_cast<int>(out.mark_surfaces.size());
    out.leaves[l].mark_surface_count = static_cast<int>(leaf_faces[l].size());
    for (int f : leaf_faces[l]) out.mark_surfaces.push_back(f);
  }
  if (out.mark_surfaces.size() > 65535) return fail("too many mark surfaces");

  // Light maps, with the world's render tree for shadows.
  std::vector<int> ambient;
  std::vector<bool> lit;
  for (const face_plan& p : plans) {
    ambient.push_back(p.draft.ambient);
    lit.push_back(p.draft.lit);
  }
  // Lights every planned face with its ambient level and lit flag; the final argument is 0,
  // matching the comment above that shadows use the world's render tree.
  Kit_BspLightFaces(out, first_face, static_cast<int>(plans.size()), ambient, lit, desc.lights, 0);

  // Only the world gets visibility; submodel leaves keep the offset -1 from LayoutTree.
  if (!BuildVisibility(ctx, layouts[0], visible_leaves)) return fail(ctx.error);

  // Clip hulls 1 and 2 of the world and of each submodel.
  const kit_vec3 hull_mins[2] = {KIT_HULL1_MINS, KIT_HULL2_MINS};
  const kit_vec3 hull_maxs[2] = {KIT_HULL1_MAXS, KIT_HULL2_MAXS};
  for (std::size_t t = 0; t < layouts.size(); t++) {
    kit_bsp_submodel m;
    int heads[2];
    // The world's hulls cover the world region; a submodel's cover its bounds grown by 128, the
    // same region checked by InRange earlier.
    region hull_region = t == 0 ? all : Grow(submodel_bounds[t - 1], MARGIN + 64);
    const kd_tree& tree = layouts[t].tree;
    for (int h = 0; h < 2; h++) {
      std::vector<kd_box> grown;
      if (t == 0) {
        // The world hulls grow the render tree's solid and sky pieces, clamped to the world
        // region.
        grown = GrownSolids(tree, all, hull_mins[h], hull_maxs[h]);
      } else {
        for (const kit_world_box& b : desc.submodels[t - 1].boxes) {
          kd_box g;
          for (int i = 0; i < 3; i++) {
            // Submodel boxes are grown directly and not clamped; the region passed to Build limits
            // the tree.
            g.r.mins[i] = b.mins[i] - static_cast<int>(hull_maxs[h][static_cast<std::size_t>(i)]);
            g.r.maxs[i] = b.maxs[i] - static_cast<int>(hull_mins[h][static_cast<std::size_t>(i)]);
          }
          g.contents = KIT_CONTENTS_SOLID;
          g.owner = NO_OWNER;
          g.key = 0;
          grown.push_back(g);
        }
      }
      // Empty filling with key 1, distinct from the grown boxes' key 0, so the grown solid always
      // splits off.
      kd_tree hull = kd_builder(grown, KIT_CONTENTS_EMPTY, 1).Build(hull_region);
      heads[h] = WriteClipTree(out, hull);
      if (heads[h] < 0) return fail("a clip hull is a single piece");
    }
    // The render head is the root, the first node in preorder; a tree with no node uses 0.
    m.head_nodes[0] = layouts[t].node_number.empty() ? 0 : layouts[t].node_number.at(layouts[t].order.at(0));
    m.head_nodes[1] = heads[0];
    m.head_nodes[2] = heads[1];
    // Only hulls 1 and 2 are built, so the fourth head is 0.
    m.head_nodes[3] = 0;
    // Model bounds use the boxes' own extent, without the margins.
    region r = t == 0 ? bounds : submodel_bounds[t - 1];
    for (int i = 0; i < 3; i++) {
      m.mins[static_cast<std::size_t>(i)] = static_cast<float>(r.mins[i]);
      m.maxs[static_cast<std::size_t>(i)] = static_cast<float>(r.maxs[i]);
    }
    // Only the world reports visible leaves; submodels report 0.
    m.visible_leaves = t == 0 ? visible_leaves : 0;
    // A model with no faces gets first_face 0 and a count of 0.
    m.first_face = tree_first[t] < 0 ? 0 : tree_first[t];
    m.face_count = tree_count[t];
    out.submodels.push_back(m);
  }
  // Node and clip node numbers are limited to 32767.
  if (out.clip_nodes.size() > 32767 || out.nodes.size() > 32767) return fail("too many nodes");

  // The entity text is written last, from desc.entities as given.
  out.entities = Kit_EntityText(desc.entities);
  return true;
}
