// Small writers for the model tests; see models_support.h.
#include "tests/support/models_support.h"

#include <cstring>
#include <filesystem>

#include "render/default_texture.h"
#include "render/model.h"
#include "tests/support/files_support.h"

namespace {

// Each value is written as one 32-bit word, built by TestFiles_Long.
void PutLong(std::string& out, int value) { out += TestFiles_Long(value); }

// Only the low 16 bits are kept, low byte first, so -1 becomes two 0xff bytes.
void PutShort(std::string& out, int value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

// The float's bit pattern is copied into an integer and written as a word, so the file holds the
// exact float bits.
void PutFloat(std::string& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutLong(out, static_cast<int>(bits));
}

// The name is cut to the field size and padded with NULs. A name exactly `size` long therefore has
// no terminating NUL.
void PutName(std::string& out, const std::string& name, int size) {
  std::string field = name.substr(0, static_cast<std::size_t>(size));
  field.resize(static_cast<std::size_t>(size), '\0');
  out += field;
}

// Appends `count` copies of the low byte of `value`.
void PutBytes(std::string& out, int count, int value) {
  out.append(static_cast<std::size_t>(count), static_cast<char>(value));
}

// Builds one texture record: a 16-byte name, the width, the height, four image offsets, and then
// the four images, each halving both sizes.
std::string TextureBytes(const TestWorldTexture& t) {
  std::string out;
  PutName(out, t.name, 16);
  PutLong(out, t.width);
  PutLong(out, t.height);
  // 40 is 16 name bytes, plus 8 for the sizes, plus 16 for the four offsets. For a 16x16 texture
  // the offsets are 40, 296, 360 and 376.
  int offset = 40;
  for (int n = 0; n < 4; n++) {
    PutLong(out, offset);
    offset += (t.width >> n) * (t.height >> n);
  }
  for (int n = 0; n < 4; n++) {
    const int w = t.width >> n, h = t.height >> n;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        int colour = t.colour;
        // Only the full-size image gets the pattern. Columns 128 and beyond are 9, and earlier
        // columns alternate in runs of eight: x 0-7 is 0, x 8-15 is 7.
        if (t.sky_pattern && n == 0) colour = x >= 128 ? 9 : ((x / 8) & 1) ? 7 : 0;
        out += static_cast<char>(colour);
      }
  }
  return out;
}

}  // namespace

// The nodes form a chain, each one cutting away one wall's outside.
TestWorld TestModels_Room(int submodels) {
  TestWorld w;
  // The NUL is appended separately because a NUL inside the literal would end the std::string
  // construction.
  w.entities = std::string("{\n\"classname\" \"worldspawn\"\n}\n") + '\0';
  // The planes come in opposite pairs on one axis, with the type giving the axis: x at ±64, y at
  // ±64, z at 128 and 0.
  w.planes = {{{1, 0, 0}, 64, 0},  {{1, 0, 0}, -64, 0}, {{0, 1, 0}, 64, 1},
              {{0, 1, 0}, -64, 1}, {{0, 0, 1}, 128, 2}, {{0, 0, 1}, 0, 2}};
  w.textures = {TestWorldTexture{"wall"}};
  // Bits of i choose the corner: bit 0 picks x, bit 1 picks y, bit 2 picks z. For example, i = 5
  // gives (64, -64, 128).
  for (int i = 0; i < 8; i++)
    w.vertices.push_back({(i & 1) ? 64.0f : -64.0f, (i & 2) ? 64.0f : -64.0f, (i & 4) ? 128.0f : 0.0f});

  // Node i splits on plane i; the room lies behind the even planes and in front of
  // the odd ones. Leaf 0 is solid, leaf 1 the room.
  const int16_t lo[3] = {-64, -64, 0}, hi[3] = {64, 64, 128};
  for (int i = 0; i < 6; i++) {
    TestWorldNode n{};
    n.plane = i;
    // Each node leads to the next. The last node leads to -2, which is leaf 1, the room.
    const int inner = i == 5 ? -2 : i + 1;
    // The outer side of every plane is -1, which is leaf 0, the solid leaf.
    n.children[0] = (i & 1) ? inner : -1;
    n.children[1] = (i & 1) ? -1 : inner;
    std::memcpy(n.mins, lo, sizeof lo);
    std::memcpy(n.maxs, hi, sizeof hi);
    n.first_face = i;
    n.face_count = 1;
    w.nodes.push_back(n);
    // Clip children keep node numbers but swap the two leaf codes: -1 becomes -2 and -2 becomes
    // -1.
    w.clip_nodes.push_back({i,
                            {n.children[0] >= 0    ? n.children[0]
                             : n.children[0] == -1 ? -2
                                                   : -1,
                             n.children[1] >= 0    ? n.children[1]
                             : n.children[1] == -1 ? -2
                                                   : -1}});
  }

  // There is one mapping per axis. Face f uses mapping f / 2, so opposite walls share one.
  w.mappings = {{{0, 1, 0, 0}, {0, 0, -1, 0}}, {{1, 0, 0, 0}, {0, 0, -1, 0}}, {{1, 0, 0, 0}, {0, -1, 0, 0}}};

  // Each row holds the four corner vertices of face f. Row 0 uses only odd vertices, which are all
  // at x = 64, the plane-0 wall.
  static const int rings[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                                  {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  // Edge 0 is a placeholder, so face f's k-th surface edge is edge 4f + k + 1, and face f's
  // first_edge 4f indexes that entry.
  w.edges.push_back({0, 0});
  for (int f = 0; f < 6; f++) {
    for (int k = 0; k < 4; k++) {
      w.edges.push_back({rings[f][k], rings[f][(k + 1) % 4]});
      w.surface_edges.push_back(static_cast<int>(w.edges.size()) - 1);
    }
    TestWorldFace face{};
    face.plane = f;
    // The room is behind even planes and in front of odd ones, so the side flips with the same
    // parity as in the nodes.
    face.side = (f & 1) ? 0 : 1;
    face.first_edge = 4 * f;
    face.edge_count = 4;
    face.mapping = f / 2;
    w.faces.push_back(face);
    w.mark_surfaces.push_back(f);
  }
  // Only face 0 is lit. Its 81 light bytes, all 0x40, fill the 9x9 map starting at offset 0.
  w.faces[0].styles[0] = 0;
  w.faces[0].light_offset = 0;
  w.lighting = std::string(81, '\x40');

  // The room leaf's visibility offset 0 points at this single byte.
  w.visibility = "\x01";
  w.leaves.push_back(TestWorldLeaf{-2});
  TestWorldLeaf room{-1};
  room.visibility_offset = 0;
  std::memcpy(room.mins, lo, sizeof lo);
  std::memcpy(room.maxs, hi, sizeof hi);
  room.first_mark = 0;
  room.mark_count = 6;
  w.leaves.push_back(room);

  // The world submodel spans the room, starts every hull at node 0, has 1 visible leaf, and owns
  // all six faces.
  w.submodels.push_back({{-64, -64, 0}, {64, 64, 128}, {0, 0, 0}, {0, 0, 0, 0}, 1, 0, 6});
  // Door k is a box ±8k by ±8 by 0 to 16 at x = 10k, rooted at node 5, with face 5 only. For
  // example, k = 2 spans -16 to 16 in x and sits at (20, 0, 0).
  for (int k = 1; k < submodels; k++)
    w.submodels.push_back({{-8.0f * k, -8, 0}, {8.0f * k, 8, 16}, {10.0f * k, 0, 0}, {5, 5, 5, 0}, 0, 5, 1});
  return w;
}

// Each lump is serialised into its own string in the fixed order 0 to 14, and the header is built
// from those strings afterwards.
std::string TestModels_WorldBytes(const TestWorld& w) {
  std::string lumps[15];
  lumps[0] = w.entities;
  for (const TestWorldPlane& p : w.planes) {
    for (float n : p.normal) PutFloat(lumps[1], n);
    PutFloat(lumps[1], p.distance);
    PutLong(lumps[1], p.type);
  }
  // The texture lump holds a count, one offset per texture measured from the lump start, and then
  // the records. With two 16x16 textures the offsets are 12 and 392, since each record is 380
  // bytes.
  if (!w.no_texture_lump) {
    std::string& out = lumps[2];
    std::string data;
    PutLong(out, static_cast<int>(w.textures.size()));
    const int table = 4 + 4 * static_cast<int>(w.textures.size());
    for (const TestWorldTexture& t : w.textures) {
      // A missing texture keeps its slot with offset -1 but adds no data.
      if (t.missing) {
        PutLong(out, -1);
        continue;
      }
      PutLong(out, table + static_cast<int>(data.size()));
      data += TextureBytes(t);
    }
    out += data;
  }
  for (const auto& v : w.vertices)
    for (float c : v) PutFloat(lumps[3], c);
  lumps[4] = w.visibility;
  for (const TestWorldNode& n : w.nodes) {
    PutLong(lumps[5], n.plane);
    PutShort(lumps[5], n.children[0]);
    PutShort(lumps[5], n.children[1]);
    for (int16_t c : n.mins) PutShort(lumps[5], c);
    for (int16_t c : n.maxs) PutShort(lumps[5], c);
    PutShort(lumps[5], n.first_face);
    PutShort(lumps[5], n.face_count);
  }
  for (const TestWorldMapping& m : w.mappings) {
    for (float c : m.s) PutFloat(lumps[6], c);
    for (float c : m.t) PutFloat(lumps[6], c);
    PutLong(lumps[6], m.miptex);
    PutLong(lumps[6], m.flags);
  }
  for (const TestWorldFace& f : w.faces) {
    PutShort(lumps[7], f.plane);
    PutShort(lumps[7], f.side);
    PutLong(lumps[7], f.first_edge);
    PutShort(lumps[7], f.edge_count);
    PutShort(lumps[7], f.mapping);
    for (uint8_t s : f.styles) lumps[7] += static_cast<char>(s);
    PutLong(lumps[7], f.light_offset);
  }
  lumps[8] = w.lighting;
  for (const TestWorldClipNode& c : w.clip_nodes) {
    PutLong(lumps[9], c.plane);
    PutShort(lumps[9], c.children[0]);
    PutShort(lumps[9], c.children[1]);
  }
  for (const TestWorldLeaf& l : w.leaves) {
    PutLong(lumps[10], l.contents);
    PutLong(lumps[10], l.visibility_offset);
    for (int16_t c : l.mins) PutShort(lumps[10], c);
    for (int16_t c : l.maxs) PutShort(lumps[10], c);
    PutShort(lumps[10], l.first_mark);
    PutShort(lumps[10], l.mark_count);
    for (uint8_t a : l.ambient) lumps[10] += static_cast<char>(a);
  }
  for (int m : w.mark_surfaces) PutShort(lumps[11], m);
  for (const auto& e : w.edges) {
    PutShort(lumps[12], e[0]);
    PutShort(lumps[12], e[1]);
  }
  for (int e : w.surface_edges) PutLong(lumps[13], e);
  for (const TestWorldSubmodel& s : w.submodels) {
    for (float c : s.mins) PutFloat(lumps[14], c);
    for (float c : s.maxs) PutFloat(lumps[14], c);
    for (float c : s.origin) PutFloat(lumps[14], c);
    for (int h : s.head_nodes) PutLong(lumps[14], h);
    PutLong(lumps[14], s.visible_leaves);
    PutLong(lumps[14], s.first_face);
    PutLong(lumps[14], s.face_count);
  }

  // The header is the version plus 15 offset/length pairs, which is 124 bytes, so lump 0 starts at
  // offset 124.
  std::string header;
  PutLong(header, w.version);
  std::string body;
  for (int i = 0; i < 15; i++) {
    // The tail bytes count in the recorded length.
    const std::string data = lumps[i] + w.lump_tail[i];
    PutLong(header, 124 + static_cast<int>(body.size()));
    PutLong(header, static_cast<int>(data.size()));
    body += data;
    while (body.size() % 4) body += '\0';
  }
  return header + body;
}

// Overwrites lump's pair at byte 4 + 8 * lump in place without changing the total size. For
// example, lump 2 is bytes 20 to 27.
void TestModels_SetLump(std::string& bytes, int lump, int offset, int length) {
  std::string words;
  PutLong(words, offset);
  PutLong(words, length);
  bytes.replace(static_cast<std::size_t>(4 + 8 * lump), 8, words);
}

// Reads the offset word back, low byte first, from the same header position that
// TestModels_SetLump writes.
int TestModels_LumpOffset(const std::string& bytes, int lump) {
  int value = 0;
  for (int i = 0; i < 4; i++)
    value |= static_cast<unsigned char>(bytes[static_cast<std::size_t>(4 + 8 * lump + i)]) << (8 * i);
  return value;
}

// After the ident and version come three 1.0 floats and seven 0.0 floats, then the counts and
// settings.
std::string TestModels_MeshBytes(const TestMesh& m) {
  std::string out = "OVPO";
  PutLong(out, m.version);
  for (int i = 0; i < 3; i++) PutFloat(out, 1);
  for (int i = 0; i < 3; i++) PutFloat(out, 0);
  PutFloat(out, 0);
  for (int i = 0; i < 3; i++) PutFloat(out, 0);
  PutLong(out, static_cast<int>(m.skins.size()));
  PutLong(out, m.skinwidth);
  PutLong(out, m.skin_height);
  PutLong(out, m.vertex_count);
  // A non-negative override is written in place of the real count, so the header can disagree with
  // the records that follow.
  PutLong(out, m.header_triangle_count >= 0 ? m.header_triangle_count : m.triangle_count);
  PutLong(out, m.header_frame_count >= 0 ? m.header_frame_count : static_cast<int>(m.frames.size()));
  PutLong(out, m.sync_type);
  PutLong(out, m.flags);
  PutFloat(out, m.size);

  // A non-positive width or height gives 0 pixels, so skins then carry no image bytes.
  const int pixels = m.skinwidth > 0 && m.skin_height > 0 ? m.skinwidth * m.skin_height : 0;
  for (const TestMeshSkin& skin : m.skins) {
    // A single skin is 0 then one image. A group is 1, the count, the intervals, then one image
    // per interval coloured colour + k.
    if (skin.intervals.empty()) {
      PutLong(out, 0);
      PutBytes(out, pixels, skin.colour);
      continue;
    }
    PutLong(out, 1);
    PutLong(out, static_cast<int>(skin.intervals.size()));
    for (float i : skin.intervals) PutFloat(out, i);
    for (std::size_t k = 0; k < skin.intervals.size(); k++)
      PutBytes(out, pixels, skin.colour + static_cast<int>(k));
  }
  // Every vertex gets the same on_seam, s and t.
  for (int v = 0; v < m.vertex_count; v++) {
    PutLong(out, m.on_seam);
    PutLong(out, m.s);
    PutLong(out, m.t);
  }
  // Each triangle is the word 1 and three vertex numbers, all 0 except triangle 0's last, which is
  // triangle_vertex.
  for (int t = 0; t < m.triangle_count; t++) {
    PutLong(out, 1);
    PutLong(out, 0);
    PutLong(out, 0);
    PutLong(out, t == 0 ? m.triangle_vertex : 0);
  }
  // A frame is two fixed 4-byte records, a 16-byte name, then 4 bytes per vertex: the vertex
  // number mod 256, 2, 3 and the normal index.
  auto put_frame = [&](const std::string& name, int normal) {
    out += std::string("\0\0\0\0", 4);
    out += std::string("\x01\x02\x03\x00", 4);
    PutName(out, name, 16);
    for (int v = 0; v < m.vertex_count; v++) {
      out += static_cast<char>(v & 0xff);
      out += '\x02';
      out += '\x03';
      out += static_cast<char>(normal);
    }
  };
  // A frame group is 1, the member count, two fixed 4-byte records, the intervals, and then
  // members named name0, name1, and so on.
  for (const TestMeshFrame& f : m.frames) {
    if (f.intervals.empty()) {
      PutLong(out, 0);
      put_frame(f.name, f.light_normal);
      continue;
    }
    PutLong(out, 1);
    PutLong(out, static_cast<int>(f.intervals.size()));
    out += std::string("\x00\x00\x00\x00", 4);
    out += std::string("\x09\x09\x09\x00", 4);
    for (float i : f.intervals) PutFloat(out, i);
    for (std::size_t k = 0; k < f.intervals.size(); k++)
      put_frame(f.name + std::to_string(k), f.light_normal);
  }
  return out;
}

std::string TestModels_SpriteBytes(const TestSprite& s) {
  std::string out = "OVSP";
  PutLong(out, s.version);
  PutLong(out, s.type);
  // A zero word sits between the type and the maximum sizes.
  PutLong(out, 0);
  PutLong(out, s.max_width);
  PutLong(out, s.max_height);
  PutLong(out, static_cast<int>(s.frames.size()));
  PutFloat(out, s.offset_length);
  PutLong(out, s.sync_type);
  auto put_frame = [&](const TestSpriteFrame& f) {
    PutLong(out, f.origin_x);
    PutLong(out, f.origin_y);
    PutLong(out, f.width);
    PutLong(out, f.height);
    // Pixel bytes follow only when both sizes are positive.
    if (f.width > 0 && f.height > 0) PutBytes(out, f.width * f.height, f.colour);
  };
  for (const TestSpriteEntry& e : s.frames) {
    if (e.intervals.empty()) {
      PutLong(out, 0);
      // at(0) throws if a single-frame entry has no members.
      put_frame(e.members.at(0));
      continue;
    }
    // The count word is the number of members, while one float is written per interval.
    PutLong(out, 1);
    PutLong(out, static_cast<int>(e.members.size()));
    for (float i : e.intervals) PutFloat(out, i);
    for (const TestSpriteFrame& f : e.members) put_frame(f);
  }
  return out;
}

// The default texture is made after Mod_Startup, and the returned path is the game folder inside
// the mass folder.
std::string TestModels_Start() {
  const std::string mass = TestFiles_MakeMassFolder();
  TestFiles_Start(mass);
  Mod_Startup();
  R_MakeDefaultTexture();
  return mass + "/ov1";
}

// The file's parent folders are created first, so names such as "maps/room.bsp" work.
void TestModels_WriteFile(const std::string& game_folder, const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::path(game_folder) / name;
  TestFiles_MakeDirectories(path.parent_path().string());
  TestFiles_WriteBytes(path.string(), bytes);
}
