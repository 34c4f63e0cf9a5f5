// Brush world files (version 29) as plain records: the fifteen lumps held in
// vectors, a writer that lays them out little-endian after the 124-byte header, a
// checked reader for tests, the visibility row coding, and the queries the tests
// and the light and visibility passes ask of a finished world (point in leaf, hull
// contents, segment against solid, face extents).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/bytes.h"

constexpr int KIT_BSP_VERSION = 29;
constexpr int KIT_BSP_LUMPS = 15;
constexpr int KIT_BSP_HEADER_SIZE = 4 + 8 * KIT_BSP_LUMPS;  // 124

enum kit_bsp_lump : int {
  KIT_LUMP_ENTITIES = 0,
  KIT_LUMP_PLANES = 1,
  KIT_LUMP_TEXTURES = 2,
  KIT_LUMP_VERTICES = 3,
  KIT_LUMP_VISIBILITY = 4,
  KIT_LUMP_NODES = 5,
  KIT_LUMP_MAPPINGS = 6,
  KIT_LUMP_FACES = 7,
  KIT_LUMP_LIGHTING = 8,
  KIT_LUMP_CLIP_NODES = 9,
  KIT_LUMP_LEAVES = 10,
  KIT_LUMP_MARK_SURFACES = 11,
  KIT_LUMP_EDGES = 12,
  KIT_LUMP_SURFACE_EDGES = 13,
  KIT_LUMP_SUBMODELS = 14,
};

// File record sizes of the record lumps.
constexpr int KIT_BSP_PLANE_SIZE = 20;
constexpr int KIT_BSP_VERTEX_SIZE = 12;
constexpr int KIT_BSP_NODE_SIZE = 24;
constexpr int KIT_BSP_MAPPING_SIZE = 40;
constexpr int KIT_BSP_FACE_SIZE = 20;
constexpr int KIT_BSP_CLIP_NODE_SIZE = 8;
constexpr int KIT_BSP_LEAF_SIZE = 28;
constexpr int KIT_BSP_MARK_SURFACE_SIZE = 2;
constexpr int KIT_BSP_EDGE_SIZE = 4;
constexpr int KIT_BSP_SURFACE_EDGE_SIZE = 4;
constexpr int KIT_BSP_SUBMODEL_SIZE = 64;
constexpr int KIT_BSP_TEXTURE_HEADER_SIZE = 40;
constexpr int KIT_BSP_TEXTURE_NAME = 16;

// Contents of leaves and clip-hull sides.
constexpr int KIT_CONTENTS_EMPTY = -1;
constexpr int KIT_CONTENTS_SOLID = -2;
constexpr int KIT_CONTENTS_WATER = -3;
constexpr int KIT_CONTENTS_SLIME = -4;
constexpr int KIT_CONTENTS_LAVA = -5;
constexpr int KIT_CONTENTS_SKY = -6;

// Plane types: 0-2 perpendicular to x, y, z (normal +1 on that axis); 3-5 any other
// plane, by the axis of its largest normal component (which is kept positive).
constexpr int KIT_PLANE_X = 0;
constexpr int KIT_PLANE_ANY_X = 3;

constexpr int KIT_MAPPING_SPECIAL = 1;  // exempt from the 256-texel extent limit
constexpr int KIT_MAX_EXTENT = 256;     // texels, for faces of ordinary mappings
constexpr int KIT_LIGHT_STYLE_NONE = 255;
constexpr int KIT_MAX_LIGHT_STYLES = 4;

// Collision hulls 1 and 2: the boxes whose origins the clip trees hold.
constexpr std::array<float, 3> KIT_HULL1_MINS = {-16, -16, -24};
constexpr std::array<float, 3> KIT_HULL1_MAXS = {16, 16, 32};
constexpr std::array<float, 3> KIT_HULL2_MINS = {-32, -32, -24};
constexpr std::array<float, 3> KIT_HULL2_MAXS = {32, 32, 64};

using kit_vec3 = std::array<float, 3>;

struct kit_bsp_plane {
  kit_vec3 normal{};
  float distance = 0;
  int type = 0;
};

// One texture: name, size (multiples of 16) and the four mip levels, level n of
// (width >> n) x (height >> n) palette indices. present == false writes offset -1.
struct kit_bsp_texture {
  std::string name;
  int width = 0, height = 0;
  std::array<kit_bytes, 4> levels;
  bool present = true;
};

struct kit_bsp_node {
  int plane = 0;
  int children[2] = {0, 0};  // >= 0 node number; negative c is leaf -(c + 1)
  int mins[3] = {0, 0, 0}, maxs[3] = {0, 0, 0};
  int first_face = 0, face_count = 0;
};

struct kit_bsp_mapping {
  float axes[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};  // s and t: axis then offset
  int texture = 0;
  int flags = 0;
};

struct kit_bsp_face {
  int plane = 0;
  int side = 0;  // non-zero: the face looks out of the plane's back
  int first_edge = 0, edge_count = 0;
  int mapping = 0;
  unsigned char styles[4] = {255, 255, 255, 255};
  int light_offset = -1;
};

struct kit_bsp_clip_node {
  int plane = 0;
  int children[2] = {0, 0};  // >= 0 clip node number; negative: contents
};

struct kit_bsp_leaf {
  int contents = KIT_CONTENTS_SOLID;
  int visibility_offset = -1;
  int mins[3] = {0, 0, 0}, maxs[3] = {0, 0, 0};
  int first_mark_surface = 0, mark_surface_count = 0;
  unsigned char ambient[4] = {0, 0, 0, 0};
};

struct kit_bsp_edge {
  int vertices[2] = {0, 0};
};

struct kit_bsp_submodel {
  kit_vec3 mins{}, maxs{}, origin{};
  int head_nodes[4] = {0, 0, 0, 0};
  int visible_leaves = 0;
  int first_face = 0, face_count = 0;
};

struct kit_bsp {
  std::string entities;  // written with a final NUL
  std::vector<kit_bsp_plane> planes;
  std::vector<kit_bsp_texture> textures;
  std::vector<kit_vec3> vertices;
  kit_bytes visibility;
  std::vector<kit_bsp_node> nodes;
  std::vector<kit_bsp_mapping> mappings;
  std::vector<kit_bsp_face> faces;
  kit_bytes lighting;
  std::vector<kit_bsp_clip_node> clip_nodes;
  std::vector<kit_bsp_leaf> leaves;
  std::vector<int> mark_surfaces;
  std::vector<kit_bsp_edge> edges;
  std::vector<int> surface_edges;
  std::vector<kit_bsp_submodel> submodels;
};

// The file: header, then the lumps in index order, each starting on a 4-byte
// boundary. An empty texture vector writes an empty texture lump.
kit_bytes Kit_WriteBsp(const kit_bsp& world);
// Reads a file back, checking the version, that every lump lies inside the file and
// that record lumps are whole records. False (and *error set) on a malformed file.
bool Kit_ReadBsp(const kit_bytes& file, kit_bsp& out, std::string* error = nullptr);
// One texture record of the texture lump (header and four levels).
kit_bytes Kit_TextureRecord(const kit_bsp_texture& texture);

// Visibility rows: bit (i & 7) of byte (i >> 3) stands for leaf i + 1. Compression
// keeps non-zero bytes and codes each run of zero bytes as 0 and a count (at most 255).
kit_bytes Kit_CompressVisRow(const kit_bytes& row);
// The row of row_bytes bytes at offset in the lump (all ones for offset -1). False
// when the coding runs past the lump or past the row.
bool Kit_ExpandVisRow(const kit_bytes& lump, int offset, int row_bytes, kit_bytes& row);

// Plane type of a normal (axial only when exactly +1 on one axis).
int Kit_PlaneType(const kit_vec3& normal);

// The leaf number holding a point, walking the render nodes from head_node as the
// engine does (a point on a plane goes to child 1).
int Kit_PointLeaf(const kit_bsp& world, int head_node, const kit_vec3& point);
// Contents at a point in a clip hull from head (clip node number), as the collision
// code walks it (a point on a plane goes to the front).
int Kit_HullContents(const kit_bsp& world, int head, const kit_vec3& point);
// True when the segment from a to b meets no solid leaf of the render tree from
// head_node.
bool Kit_SegmentClear(const kit_bsp& world, int head_node, const kit_vec3& a, const kit_vec3& b);
// Texture-space box of a face as the loader computes it: texture_mins and extents
// (multiples of 16) on s and t. False when an edge or vertex number is out of range.
bool Kit_FaceExtents(const kit_bsp& world, int face, int mins[2], int extents[2]);
// The vertex numbers of a face's corners in order (surface edges resolved).
std::vector<int> Kit_FaceVertices(const kit_bsp& world, int face);
// Bytes of one face's light maps (all its styles): 0 when it has no light map.
int Kit_FaceLightBytes(const kit_bsp& world, int face);
