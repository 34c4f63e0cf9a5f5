// Small writers for the model tests: a version-29 world of one box room (with an
// optional door submodel) held as editable records, an animated mesh and a sprite
// described by their counts, each turned into file bytes; and a start-up that brings
// memory, the file system and the model table up over a fresh game folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Worlds

struct TestWorldPlane {
  float normal[3];
  float distance;
  int type;
};

struct TestWorldTexture {
  std::string name;
  int width = 16, height = 16;
  bool missing = false;      // offset -1 in the texture table
  int colour = 1;            // every pixel
  bool sky_pattern = false;  // front half: index 0 and 7 in stripes; back half: 9
};

struct TestWorldMapping {
  float s[4];
  float t[4];
  int miptex = 0;
  int flags = 0;
};

struct TestWorldFace {
  int plane, side, first_edge, edge_count, mapping;
  uint8_t styles[4] = {255, 255, 255, 255};
  int light_offset = -1;
};

struct TestWorldNode {
  int plane;
  int children[2];  // >= 0 node, -(leaf + 1) for a leaf
  int16_t mins[3], maxs[3];
  int first_face, face_count;
};

struct TestWorldLeaf {
  int contents;
  int visibility_offset = -1;
  int16_t mins[3] = {0, 0, 0}, maxs[3] = {0, 0, 0};
  int first_mark = 0, mark_count = 0;
  uint8_t ambient[4] = {0, 0, 0, 0};
};

struct TestWorldClipNode {
  int plane;
  int children[2];
};

struct TestWorldSubmodel {
  float mins[3], maxs[3], origin[3];
  int head_nodes[4];
  int visible_leaves, first_face, face_count;
};

struct TestWorld {
  int version = 29;
  std::string entities;  // raw lump bytes (add the NUL yourself)
  std::vector<TestWorldPlane> planes;
  std::vector<TestWorldTexture> textures;
  bool no_texture_lump = false;  // an empty texture lump
  std::vector<std::array<float, 3>> vertices;
  std::string visibility;
  std::vector<TestWorldNode> nodes;
  std::vector<TestWorldMapping> mappings;
  std::vector<TestWorldFace> faces;
  std::string lighting;
  std::vector<TestWorldClipNode> clip_nodes;
  std::vector<TestWorldLeaf> leaves;
  std::vector<int> mark_surfaces;
  std::vector<std::array<int, 2>> edges;
  std::vector<int> surface_edges;
  std::vector<TestWorldSubmodel> submodels;
  std::string lump_tail[15];  // bytes appended to a lump (a funny size)
};

// Room interior from (-64, -64, 0) to (64, 64, 128), walls all round, the six faces
// looking in (face 0 has one light style and a 9x9 light map), leaf 0 solid and
// leaf 1 the room, a row "seeing" leaf 1, clip hulls 1 and 2 on the same planes,
// and "*1", "*2" ... (submodels - 1 doors) sharing the room's last node.
TestWorld TestModels_Room(int submodels = 1);
std::string TestModels_WorldBytes(const TestWorld& world);
// Header words: offset and length of a lump in finished bytes.
void TestModels_SetLump(std::string& bytes, int lump, int offset, int length);
int TestModels_LumpOffset(const std::string& bytes, int lump);

// ---------------------------------------------------------------------------
// Meshes

struct TestMeshSkin {
  std::vector<float> intervals;  // empty: a single skin
  int colour = 3;
};

struct TestMeshFrame {
  std::vector<float> intervals;  // empty: a single frame
  std::string name = "frame";    // a group's members are name0, name1, ...
  int light_normal = 0;
};

struct TestMesh {
  int version = 6;
  int skinwidth = 8, skin_height = 8;
  int vertex_count = 3;
  int triangle_count = 1;
  int sync_type = 0, flags = 0;
  float size = 22;
  std::vector<TestMeshSkin> skins = {TestMeshSkin{}};
  std::vector<TestMeshFrame> frames = {TestMeshFrame{}};
  // Texture coordinates of every vertex (on-seam flag, s, t), and triangle 0's
  // vertex numbers.
  int on_seam = 0, s = 1, t = 2;
  int triangle_vertex = 2;
  // Counts written in the header in place of the true ones (-1: the true ones).
  int header_triangle_count = -1;
  int header_frame_count = -1;
};

std::string TestModels_MeshBytes(const TestMesh& mesh);

// ---------------------------------------------------------------------------
// Sprites

struct TestSpriteFrame {
  int origin_x = -2, origin_y = 3;
  int width = 4, height = 6;
  int colour = 5;
};

struct TestSpriteEntry {
  std::vector<float> intervals;  // empty: a single frame (members[0])
  std::vector<TestSpriteFrame> members = {TestSpriteFrame{}};
};

struct TestSprite {
  int version = 1;
  int type = 2;
  int max_width = 4, max_height = 6;
  float offset_length = 0;
  int sync_type = 0;
  std::vector<TestSpriteEntry> frames = {TestSpriteEntry{}};
};

std::string TestModels_SpriteBytes(const TestSprite& sprite);

// ---------------------------------------------------------------------------
// Start-up

// Memory, the file system over a fresh game folder, the model table and the
// default texture. Returns the game folder ("<mass>/ov1").
std::string TestModels_Start();
// Writes a file under the game folder, making its folders.
void TestModels_WriteFile(const std::string& game_folder, const std::string& name, const std::string& bytes);
