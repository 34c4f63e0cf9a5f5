// Animated mesh files (version 6, magic "OVPO"): a record of the whole mesh with
// skins (single images or timed groups), texture coordinates, triangles and frames
// (single poses or timed groups) of packed vertices; the writer, a checked reader
// for tests, and a helper that packs a shape given in model units.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/kit/bytes.h"

constexpr int KIT_MESH_VERSION = 6;
constexpr int KIT_MESH_HEADER_SIZE = 84;
constexpr int KIT_MESH_NORMALS = 162;
constexpr int KIT_MESH_ON_SEAM = 0x20;

// x, y, z (position = value * scale + scale_origin) and a light-normal index.
struct kit_mesh_vertex {
  unsigned char v[3] = {0, 0, 0};
  unsigned char normal = 0;
};

struct kit_mesh_pose {
  std::string name;  // 16 bytes in the file
  kit_mesh_vertex bbox_min, bbox_max;
  std::vector<kit_mesh_vertex> vertices;
};

// One entry of the frame list: a single pose, or a group with its intervals (the
// end time of each pose within one cycle) and the group's box.
struct kit_mesh_frame {
  bool group = false;
  std::vector<kit_mesh_pose> poses;    // exactly one for a single frame
  std::vector<float> intervals;        // groups only
  kit_mesh_vertex bbox_min, bbox_max;  // groups only
};

// One entry of the skin list: a single image or a timed group of images.
struct kit_mesh_skin {
  bool group = false;
  std::vector<kit_bytes> images;  // skinwidth x skin_height palette indices each
  std::vector<float> intervals;   // groups only
};

struct kit_mesh_st {
  int on_seam = 0;
  int s = 0, t = 0;
};

struct kit_mesh_triangle {
  int faces_front = 1;
  int vertices[3] = {0, 0, 0};
};

struct kit_mesh {
  std::array<float, 3> scale{1, 1, 1};
  std::array<float, 3> scale_origin{0, 0, 0};
  float reserved_value = 0;
  std::array<float, 3> reserved_vector{0, 0, 0};
  int skin_width = 0, skin_height = 0;
  int sync_type = 0;
  int flags = 0;
  float size = 0;
  std::vector<kit_mesh_skin> skins;
  std::vector<kit_mesh_st> st;  // one per vertex: the vertex count is st.size()
  std::vector<kit_mesh_triangle> triangles;
  std::vector<kit_mesh_frame> frames;
};

// The file as described by the record; counts come from the vectors, so a test can
// write any shape it needs (no check is made here).
kit_bytes Kit_WriteMesh(const kit_mesh& mesh);
// Reads a mesh back, checking magic, version, counts against the file's length,
// triangle vertex numbers and light-normal indices. False (and *error) otherwise.
bool Kit_ReadMesh(const kit_bytes& file, kit_mesh& out, std::string* error = nullptr);

// The 162 light normals the engine indexes by a packed vertex's fourth byte, and the
// index of the one nearest a direction.
const std::array<std::array<float, 3>, KIT_MESH_NORMALS>& Kit_MeshNormals();
int Kit_NearestMeshNormal(const std::array<float, 3>& direction);

// A shape in model units: corner positions per pose, triangles over the corners and
// a texture coordinate per corner.
struct kit_mesh_shape {
  std::vector<std::vector<std::array<float, 3>>> poses;  // every pose has the same count
  std::vector<std::string> pose_names;
  std::vector<kit_mesh_triangle> triangles;
  std::vector<kit_mesh_st> st;
};
// Packs a shape: scale and origin chosen from the bounds of every pose so that the
// packed coordinates span 0-255; each vertex's normal is the nearest table entry to
// the mean of the normals of the triangles around it; each pose is a single frame.
// The skin list is left for the caller.
kit_mesh Kit_PackMeshShape(const kit_mesh_shape& shape, int skin_width, int skin_height);
// The smallest mesh for tests: vertex_count vertices (at least 3) on a fan of
// triangles, one skin of skin_width x skin_height, one single frame "base".
kit_mesh Kit_TestMesh(int vertex_count, int skin_width, int skin_height);
// The position of a packed vertex in model units.
std::array<float, 3> Kit_MeshVertexPosition(const kit_mesh& mesh, const kit_mesh_vertex& v);
