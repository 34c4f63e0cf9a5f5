// Brush worlds: the version-29 file format, the in-memory records of a level's
// tree, faces, texture mappings, light maps, visibility and collision hulls (all on
// the hunk with plain pointers), and the loader that builds them and splits the
// file's submodels into model slots "*1", "*2", ...
#pragma once

#include <cstdint>

#include "core/defs.h"
#include "core/maths.h"

struct model;
struct efrag;
struct surface_cache_block;

constexpr int BSP_VERSION = 29;

// Lump numbers of the file header.
constexpr int LUMP_ENTITIES = 0;
constexpr int LUMP_PLANES = 1;
constexpr int LUMP_TEXTURES = 2;
constexpr int LUMP_VERTEXES = 3;
constexpr int LUMP_VISIBILITY = 4;
constexpr int LUMP_NODES = 5;
constexpr int LUMP_TEXINFO = 6;
constexpr int LUMP_FACES = 7;
constexpr int LUMP_LIGHTING = 8;
constexpr int LUMP_CLIPNODES = 9;
constexpr int LUMP_LEAFS = 10;
constexpr int LUMP_MARKSURFACES = 11;
constexpr int LUMP_EDGES = 12;
constexpr int LUMP_SURFEDGES = 13;
constexpr int LUMP_MODELS = 14;
constexpr int BSP_LUMP_COUNT = 15;

// Sizes of the file's records (every field little-endian, read one by one).
constexpr int BSP_HEADER_SIZE = 4 + 8 * BSP_LUMP_COUNT;  // 124
constexpr int BSP_PLANE_SIZE = 20;
constexpr int BSP_VERTEX_SIZE = 12;
constexpr int BSP_NODE_SIZE = 24;
constexpr int BSP_TEXINFO_SIZE = 40;
constexpr int BSP_FACE_SIZE = 20;
constexpr int BSP_CLIPNODE_SIZE = 8;
constexpr int BSP_LEAF_SIZE = 28;
constexpr int BSP_MARKSURFACE_SIZE = 2;
constexpr int BSP_EDGE_SIZE = 4;
constexpr int BSP_SURFEDGE_SIZE = 4;
constexpr int BSP_MODEL_SIZE = 64;
constexpr int BSP_MIPTEX_SIZE = 40;  // name[16], width, height, offsets[4]
static_assert(BSP_HEADER_SIZE == 124);

constexpr int MIP_LEVELS = 4;
constexpr int MAX_LIGHTSTYLES_PER_FACE = 4;
constexpr int TEXTURE_NAME_LENGTH = 16;
constexpr int MAX_SURFACE_EXTENT = 256;   // texels, for faces that are not special
constexpr int MAX_ANIMATION_FRAMES = 10;  // "+0".."+9" and "+a".."+j"
constexpr int MAX_VISIBLE_LEAVES = 8192;  // one bit each in a 1024-byte row
constexpr int SKY_TEXTURE_WIDTH = 256;
constexpr int SKY_TEXTURE_HEIGHT = 128;
constexpr int TURBULENT_TEXTURE_MIN_SIZE = 64;

// Contents values of leaves and clip-node children.
constexpr int CONTENTS_EMPTY = -1;
constexpr int CONTENTS_SOLID = -2;
constexpr int CONTENTS_WATER = -3;
constexpr int CONTENTS_SLIME = -4;
constexpr int CONTENTS_LAVA = -5;
constexpr int CONTENTS_SKY = -6;

// surface flags
constexpr int SURF_PLANEBACK = 2;
constexpr int SURF_DRAWSKY = 4;
constexpr int SURF_DRAWTURB = 0x10;
constexpr int SURF_DRAWTILED = 0x20;
constexpr int SURF_DRAWBACKGROUND = 0x40;

// texture_mapping flags
constexpr int TEX_SPECIAL = 1;  // exempt from the extent limit

struct map_vertex {
  vector3 position;
};

struct map_edge {
  uint16_t vertex_numbers[2];
  uint32_t cached_edge;  // the edge emitter's note of where it last emitted this edge
};

// A texture: this header, then the pixels of the four mip levels back to back.
// offsets[n] is level n's first pixel counted from the start of the record.
struct texture {
  char name[TEXTURE_NAME_LENGTH];  // always NUL-ended (at most 15 characters kept)
  uint32_t width, height;
  int32_t cycle_length;  // animation cycle in tenths of a second (0: not animated)
  int32_t cycle_start, cycle_end;
  texture* next_frame;  // next texture of the animation
  texture* alternate;   // first texture of the other animation
  uint32_t offsets[MIP_LEVELS];
};

inline byte* Texture_Pixels(texture* t, int mip) { return reinterpret_cast<byte*>(t) + t->offsets[mip]; }

struct texture_mapping {
  float axes[2][4];  // s and t: three axis components and an offset
  float mip_bias;    // 1, 2, 3 or 4
  ::texture* texture;
  int32_t flags;  // TEX_SPECIAL
};

struct surface {
  int32_t visible_frame;
  int32_t light_frame;  // frame and bit set of the dynamic lights reaching it
  int32_t light_bits;
  ::plane* plane;
  int32_t flags;       // SURF_*
  int32_t first_edge;  // range in surface_edges
  int32_t edge_count;
  surface_cache_block* cache_blocks[MIP_LEVELS];
  int16_t texture_mins[2];  // texture-space box in texels, multiples of 16
  int16_t extents[2];
  texture_mapping* mapping;
  uint8_t styles[MAX_LIGHTSTYLES_PER_FACE];  // 255 ends the list
  byte* samples;                             // into light_data; null without a light map
};

struct bsp_node;

// The fields every node and leaf begins with. A child is read as a bsp_record and
// is a leaf when its contents are negative (static_cast it to bsp_leaf), else a
// node (static_cast to bsp_node).
struct bsp_record {
  int32_t contents;  // 0 for nodes, negative for leaves
  int32_t visible_frame;
  int16_t mins[3];
  int16_t maxs[3];
  bsp_node* parent;  // null for the root
};

struct bsp_node : bsp_record {
  ::plane* plane;
  bsp_record* children[2];  // child 0 is the plane's front side
  uint16_t first_surface;
  uint16_t surface_count;
};

struct bsp_leaf : bsp_record {
  byte* visibility;  // compressed row in the model's visibility; null: none
  efrag* efrags;     // entity fragments in this leaf
  surface** first_mark_surface;
  int32_t mark_surface_count;
  int32_t draw_key;  // draw-order key of the traversal
  uint8_t ambient_levels[4];
};

inline bool BSP_IsLeaf(const bsp_record* r) { return r->contents < 0; }

struct clip_node {
  int32_t plane_number;
  int16_t children[2];  // >= 0 clip node number, negative contents value
};

struct clip_hull {
  clip_node* clip_nodes;
  ::plane* planes;
  int32_t first_clip_node;
  int32_t last_clip_node;
  vector3 clip_mins;
  vector3 clip_maxs;
};

constexpr int MAX_MAP_HULLS = 4;

struct brush_submodel {
  vector3 mins, maxs;  // widened by one unit on every side
  vector3 origin;
  int32_t head_nodes[MAX_MAP_HULLS];
  int32_t visible_leaves;
  int32_t first_face;
  int32_t face_count;
};

// Set while a brush file loads: its first byte and its length.
extern const byte* model_file_base;
extern int model_file_length;

// Builds the brush model into `mod` (loadmodel) from the file's bytes; every
// failure is fatal.
void Mod_LoadBrushModel(model* mod, const byte* buffer, int length);

// Texture-space extents of one face (used by the loader; exposed for tests).
void Mod_ComputeSurfaceExtents(surface* s);
float Mod_BoundsRadius(const vector3& mins, const vector3& maxs);
