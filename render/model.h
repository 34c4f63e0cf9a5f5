// The model table: every brush world, animated mesh and sprite the engine uses,
// found by file name in one table of 256 slots, loaded on demand by the loader the
// file's first four bytes choose, and released at each level change (meshes live on
// in the cache). Also the two questions asked of a loaded world: which leaf holds a
// point, and which leaves a leaf can see.
#pragma once

#include <cstdint>

#include "core/cache.h"
#include "core/defs.h"
#include "core/maths.h"
#include "core/msg.h"
#include "render/model_brush.h"

constexpr int MAX_MOD_KNOWN = 256;
constexpr int MODEL_NAME_LENGTH = 64;  // names of 64 characters or more are refused
constexpr int MODEL_LOAD_NAME_LENGTH = 32;
constexpr int MODEL_VISIBILITY_ROW = 1024;  // bytes of one expanded visibility row
constexpr int MODEL_STACK_BUFFER = 1024;    // files up to 1023 bytes are read on the stack

// load_state
constexpr int MODEL_LOADED = 0;
constexpr int MODEL_NEEDS_LOADING = 1;
constexpr int MODEL_UNREFERENCED = 2;

// kind
constexpr int MODEL_BRUSH = 0;
constexpr int MODEL_SPRITE = 1;
constexpr int MODEL_MESH = 2;

// First four bytes of the two non-brush formats, read as little-endian words.
constexpr int32_t MESH_MAGIC = 'O' | ('V' << 8) | ('P' << 16) | ('O' << 24);
constexpr int32_t SPRITE_MAGIC = 'O' | ('V' << 8) | ('S' << 16) | ('P' << 24);

struct model {
  char name[MODEL_NAME_LENGTH];  // "*%i" for the submodels of a world
  int32_t load_state;
  int32_t kind;
  int32_t frame_count;  // 2 for brush models
  int32_t sync_type;
  int32_t flags;  // effect flags of a mesh
  vector3 mins, maxs;
  float radius;

  // Brush models: the (sub)model's range of surfaces and the shared arrays.
  int32_t first_model_surface, model_surface_count;
  int32_t submodel_count;
  brush_submodel* submodels;
  int32_t plane_count;
  ::plane* planes;
  int32_t leaf_count;  // after loading: visible leaves (leaf 0 not counted)
  bsp_leaf* leaves;
  int32_t vertex_count;
  map_vertex* vertices;
  int32_t edge_count;
  map_edge* edges;
  int32_t node_count;
  bsp_node* nodes;  // node 0 is the root
  int32_t mapping_count;
  texture_mapping* mappings;
  int32_t surface_count;
  surface* surfaces;
  int32_t surface_edge_count;
  int32_t* surface_edges;  // negative -e: edge e walked backwards
  int32_t clip_node_count;
  clip_node* clip_nodes;  // hulls 1 and 2
  int32_t mark_surface_count;
  surface** mark_surfaces;
  clip_hull hulls[MAX_MAP_HULLS];
  int32_t numtextures;
  texture** textures;  // null entries for missing textures
  byte* visibility;    // raw visibility lump; null when empty
  byte* light_data;    // raw light lump; null when empty
  char* entity_text;   // always NUL-ended ("" for an empty lump)

  // A mesh's data in the cache; a sprite's sprite_header (on the hunk) in
  // cache.data; empty for brush models.
  cache_user cache;
};

extern model model_table[MAX_MOD_KNOWN];
extern int mod_numknown;
extern model* loadmodel;
extern char model_load_name[MODEL_LOAD_NAME_LENGTH];
extern byte model_all_visible_row[MODEL_VISIBILITY_ROW];
extern byte model_visibility_row[MODEL_VISIBILITY_ROW];

void Mod_Startup();

// The slot for a name (created in state "needs loading" when new). An empty name,
// or one of 64 characters or more, is fatal.
model* Mod_ForName(const char* name);
// Loads the slot when needed; null when the file is missing and crash is 0.
model* Mod_NumForName(model* mod, int crash);
model* Mod_FindAndLoad(const char* name, int crash);
void Mod_KeepByName(const char* name);
// A mesh's data in the cache, reloaded when it was evicted.
void* Mod_Extradata(model* mod);
void Mod_ReleaseAll();

bsp_leaf* Mod_PointInLeaf(const vector3& point, model* mod);
byte* Mod_ExpandVisibility(const byte* compressed, model* mod);
byte* Mod_LeafVisibility(bsp_leaf* leaf, model* mod);

// "mcache"
void Mod_CacheList_f();

// The fatal error for a malformed model file (loadmodel):
// "Bad model file <name>: <detail>".
[[noreturn]] void Mod_FileError(const char* format, ...) KELVO_PRINTF(1, 2);
