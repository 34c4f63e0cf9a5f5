// Animated meshes: the version-6 file format and the cache entry the loader builds
// from it. Inside the entry every reference is a byte offset from the mesh_header,
// so the cache may move or drop it; Mod_Extradata brings it back.
#pragma once

#include <cstdint>

#include "core/defs.h"
#include "core/maths.h"

struct model;

constexpr int MESH_VERSION = 6;
constexpr int MESH_HEADER_FILE_SIZE = 84;
constexpr int MESH_MAX_VERTICES = 2000;
constexpr int MESH_MAX_SKIN_HEIGHT = 480;
constexpr int MESH_NORMAL_COUNT = 162;  // light-normal indices run from 0 to 161
constexpr int MESH_FRAME_NAME_LENGTH = 16;
constexpr int MESH_ON_SEAM = 0x20;

// x, y, z in the mesh's packed coordinates, then the light-normal index.
struct mesh_packed_vertex {
  uint8_t v[3];
  uint8_t light_normal_index;
};
static_assert(sizeof(mesh_packed_vertex) == 4);

struct mesh_frame_desc {
  int32_t type;  // 0 single, other: group
  mesh_packed_vertex bbox_min;
  mesh_packed_vertex bbox_max;
  int32_t frame_offset;               // packed vertices, or the mesh_frame_group
  char name[MESH_FRAME_NAME_LENGTH];  // a group's: its last frame's
};

// At offset 0 of the cache entry; frame_count mesh_frame_desc records follow it
// (Mesh_Frames).
struct mesh_header {
  int32_t model_offset;      // the mesh_info
  int32_t st_offset;         // mesh_st_vertex[vertex_count]
  int32_t skins_offset;      // mesh_skin_desc[skin_count]
  int32_t triangles_offset;  // mesh_triangle[triangle_count]
};

struct mesh_info {
  int32_t magic, version;  // left 0
  vector3 scale;
  vector3 scale_origin;
  float reserved_value;
  vector3 reserved_vector;
  int32_t skin_count;
  int32_t skinwidth;
  int32_t skin_height;
  int32_t vertex_count;
  int32_t triangle_count;
  int32_t frame_count;
  int32_t sync_type, flags;  // left 0; the model record holds them
  float size;                // the file's size / 11
};

struct mesh_st_vertex {
  int32_t on_seam;  // 0 or MESH_ON_SEAM
  int32_t s, t;     // 16.16 texels
};

struct mesh_triangle {
  int32_t faces_front;
  int32_t vertex_numbers[3];
};

struct mesh_skin_desc {
  int32_t type;         // 0 single, other: group
  int32_t cache_spot;   // 0
  int32_t skin_offset;  // the pixels, or the mesh_skin_group
};

// count mesh_skin_desc records follow it (Mesh_GroupSkins); only skin_offset is set.
struct mesh_skin_group {
  int32_t count;
  int32_t intervals_offset;  // float[count]
};

struct mesh_group_frame {
  mesh_packed_vertex bbox_min;
  mesh_packed_vertex bbox_max;
  int32_t frame_offset;  // packed vertices
};

// count mesh_group_frame records follow it (Mesh_GroupFrames).
struct mesh_frame_group {
  int32_t count;
  int32_t intervals_offset;  // float[count]: end time of each member in one cycle
};

inline mesh_frame_desc* Mesh_Frames(mesh_header* h) { return reinterpret_cast<mesh_frame_desc*>(h + 1); }
inline mesh_skin_desc* Mesh_GroupSkins(mesh_skin_group* g) {
  return reinterpret_cast<mesh_skin_desc*>(g + 1);
}
inline mesh_group_frame* Mesh_GroupFrames(mesh_frame_group* g) {
  return reinterpret_cast<mesh_group_frame*>(g + 1);
}
// The record at a byte offset from the header.
template <typename T>
inline T* Mesh_At(mesh_header* h, int32_t offset) {
  return reinterpret_cast<T*>(reinterpret_cast<byte*>(h) + offset);
}

// Builds the mesh into mod's cache entry from the file's bytes; every failure is
// fatal.
void Mod_LoadAliasModel(model* mod, const byte* buffer, int length);
