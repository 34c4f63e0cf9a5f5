// Brush world files: writer, checked reader, visibility row coding and the tree
// queries used by the light pass and the tests.
#include "tools/kit/bsp_file.h"

#include <cmath>
#include <cstring>

namespace {

// Writes the three floats in x, y, z order, so each vector takes 12 bytes, matching
// KIT_BSP_VERTEX_SIZE and the vector fields of planes and submodels.
void PutVec(kit_bytes& out, const kit_vec3& v) {
  for (float f : v) Kit_PutFloat(out, f);
}

// Masks the signed 16-bit read to 0..65535. Counts and indices stored as unsigned shorts are read
// this way, so 0xFFFF becomes 65535 and not -1.
int GetUnsignedShort(const kit_bytes& data, std::size_t at, bool* bad) {
  return Kit_GetShort(data, at, bad) & 0xFFFF;
}

// The three floats sit at at, at + 4 and at + 8. Any read past the file sets *bad instead of
// stopping, so the caller checks the flag once at the end.
kit_vec3 GetVec(const kit_bytes& data, std::size_t at, bool* bad) {
  return {Kit_GetFloat(data, at, bad), Kit_GetFloat(data, at + 4, bad), Kit_GetFloat(data, at + 8, bad)};
}

// Lays out the lump as a count, then a table of one 4-byte offset per texture, then the records.
// Offsets are relative to the lump start. An empty vector gives an empty lump, which the reader
// then skips as having no textures.
kit_bytes TextureLump(const std::vector<kit_bsp_texture>& textures) {
  kit_bytes out;
  if (textures.empty()) return out;
  Kit_PutLong(out, static_cast<int32_t>(textures.size()));
  std::size_t table = out.size();
  // Fills the table with -1 first. Textures with present == false keep -1, which the reader turns
  // back into absent entries.
  for (std::size_t i = 0; i < textures.size(); i++) Kit_PutLong(out, -1);
  for (std::size_t i = 0; i < textures.size(); i++) {
    if (!textures[i].present) continue;
    // The record's offset is the lump's size before its bytes are appended. With three textures
    // the table ends at 16, so the first present record gets offset 16.
    Kit_SetLong(out, table + 4 * i, static_cast<int32_t>(out.size()));
    Kit_PutBytes(out, Kit_TextureRecord(textures[i]));
  }
  return out;
}

// Products are summed in double, so plane sides are found with more precision than the stored
// floats.
double Dot(const kit_vec3& a, const kit_vec3& b) {
  return static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] +
         static_cast<double>(a[2]) * b[2];
}

// Splits the segment at each node plane it crosses and tests both pieces, near piece first, so it
// stops at the first solid leaf. More than 256 levels of recursion counts as blocked, as do leaf
// or node numbers out of range.
bool SegmentClear(const kit_bsp& world, int node, const kit_vec3& a, const kit_vec3& b, int depth) {
  if (depth > 256) return false;
  if (node < 0) {
    int leaf = -(node + 1);
    if (leaf < 0 || leaf >= static_cast<int>(world.leaves.size())) return false;
    return world.leaves[leaf].contents != KIT_CONTENTS_SOLID;
  }
  if (node >= static_cast<int>(world.nodes.size())) return false;
  const kit_bsp_node& n = world.nodes[node];
  // planes.at throws on a bad plane number instead of returning false.
  const kit_bsp_plane& p = world.planes.at(n.plane);
  double da = Dot(a, p.normal) - p.distance;
  double db = Dot(b, p.normal) - p.distance;
  // Both ends strictly in front: only child 0 is visited. A point exactly on the plane counts as
  // behind, as in Kit_PointLeaf.
  if (da > 0 && db > 0) return SegmentClear(world, n.children[0], a, b, depth + 1);
  if (da <= 0 && db <= 0) return SegmentClear(world, n.children[1], a, b, depth + 1);
  // da and db have opposite signs here, or one is zero while the other is positive, so da - db is
  // never zero. Example: da = 4, db = -4 gives f = 0.5, the midpoint.
  double f = da / (da - db);
  kit_vec3 mid;
  for (int i = 0; i < 3; i++) mid[i] = static_cast<float>(a[i] + f * (b[i] - a[i]));
  // The side of a decides which child takes the part from a to mid. The part from mid to b goes to
  // the other child.
  int near_side = da > 0 ? 0 : 1;
  return SegmentClear(world, n.children[near_side], a, mid, depth + 1) &&
         SegmentClear(world, n.children[1 - near_side], mid, b, depth + 1);
}

}  // namespace

// Level offsets are relative to the record start. The first level begins right after the 40-byte
// header (16-byte name, width, height, four offsets). For 64x64 levels of 4096, 1024, 256 and 64
// bytes the offsets are 40, 4136, 5160 and 5416.
kit_bytes Kit_TextureRecord(const kit_bsp_texture& texture) {
  kit_bytes out;
  Kit_PutFixedString(out, texture.name, KIT_BSP_TEXTURE_NAME);
  Kit_PutLong(out, texture.width);
  Kit_PutLong(out, texture.height);
  int32_t offset = KIT_BSP_TEXTURE_HEADER_SIZE;
  for (const kit_bytes& level : texture.levels) {
    Kit_PutLong(out, offset);
    offset += static_cast<int32_t>(level.size());
  }
  for (const kit_bytes& level : texture.levels) Kit_PutBytes(out, level);
  return out;
}

// Builds each lump in its own buffer first, then writes the header and copies the lumps in index
// order, filling in the header's offset and length slots.
kit_bytes Kit_WriteBsp(const kit_bsp& world) {
  kit_bytes lumps[KIT_BSP_LUMPS];

  kit_bytes& entities = lumps[KIT_LUMP_ENTITIES];
  entities = Kit_TextBytes(world.entities);
  // The entity text gets a closing NUL byte, so the lump is one byte longer than the string.
  entities.push_back(0);

  for (const kit_bsp_plane& p : world.planes) {
    PutVec(lumps[KIT_LUMP_PLANES], p.normal);
    Kit_PutFloat(lumps[KIT_LUMP_PLANES], p.distance);
    Kit_PutLong(lumps[KIT_LUMP_PLANES], p.type);
  }
  lumps[KIT_LUMP_TEXTURES] = TextureLump(world.textures);
  for (const kit_vec3& v : world.vertices) PutVec(lumps[KIT_LUMP_VERTICES], v);
  // The visibility and lighting lumps are copied as raw bytes. Leaves and faces point into them by
  // offset.
  lumps[KIT_LUMP_VISIBILITY] = world.visibility;
  for (const kit_bsp_node& n : world.nodes) {
    kit_bytes& out = lumps[KIT_LUMP_NODES];
    Kit_PutLong(out, n.plane);
    // Children are written as 16-bit values. Negative leaf references such as -1 (leaf 0)
    // therefore keep their sign when read back as signed shorts.
    Kit_PutShort(out, n.children[0]);
    Kit_PutShort(out, n.children[1]);
    for (int v : n.mins) Kit_PutShort(out, v);
    for (int v : n.maxs) Kit_PutShort(out, v);
    Kit_PutShort(out, n.first_face);
    Kit_PutShort(out, n.face_count);
  }
  for (const kit_bsp_mapping& m : world.mappings) {
    kit_bytes& out = lumps[KIT_LUMP_MAPPINGS];
    for (const auto& axis : m.axes)
      for (float f : axis) Kit_PutFloat(out, f);
    Kit_PutLong(out, m.texture);
    Kit_PutLong(out, m.flags);
  }
  for (const kit_bsp_face& f : world.faces) {
    kit_bytes& out = lumps[KIT_LUMP_FACES];
    Kit_PutShort(out, f.plane);
    Kit_PutShort(out, f.side);
    Kit_PutLong(out, f.first_edge);
    Kit_PutShort(out, f.edge_count);
    Kit_PutShort(out, f.mapping);
    for (unsigned char s : f.styles) Kit_PutByte(out, s);
    Kit_PutLong(out, f.light_offset);
  }
  lumps[KIT_LUMP_LIGHTING] = world.lighting;
  for (const kit_bsp_clip_node& c : world.clip_nodes) {
    kit_bytes& out = lumps[KIT_LUMP_CLIP_NODES];
    Kit_PutLong(out, c.plane);
    Kit_PutShort(out, c.children[0]);
    Kit_PutShort(out, c.children[1]);
  }
  for (const kit_bsp_leaf& l : world.leaves) {
    kit_bytes& out = lumps[KIT_LUMP_LEAVES];
    Kit_PutLong(out, l.contents);
    Kit_PutLong(out, l.visibility_offset);
    for (int v : l.mins) Kit_PutShort(out, v);
    for (int v : l.maxs) Kit_PutShort(out, v);
    Kit_PutShort(out, l.first_mark_surface);
    Kit_PutShort(out, l.mark_surface_count);
    for (unsigned char a : l.ambient) Kit_PutByte(out, a);
  }
  for (int m : world.mark_surfaces) Kit_PutShort(lumps[KIT_LUMP_MARK_SURFACES], m);
  for (const kit_bsp_edge& e : world.edges) {
    Kit_PutShort(lumps[KIT_LUMP_EDGES], e.vertices[0]);
    Kit_PutShort(lumps[KIT_LUMP_EDGES], e.vertices[1]);
  }
  for (int s : world.surface_edges) Kit_PutLong(lumps[KIT_LUMP_SURFACE_EDGES], s);
  for (const kit_bsp_submodel& m : world.submodels) {
    kit_bytes& out = lumps[KIT_LUMP_SUBMODELS];
    PutVec(out, m.mins);
    PutVec(out, m.maxs);
    PutVec(out, m.origin);
    for (int h : m.head_nodes) Kit_PutLong(out, h);
    Kit_PutLong(out, m.visible_leaves);
    Kit_PutLong(out, m.first_face);
    Kit_PutLong(out, m.face_count);
  }

  // Writes the version and 15 zeroed offset/length pairs first, so the header is exactly 124 bytes
  // before any lump.
  kit_bytes file;
  Kit_PutLong(file, KIT_BSP_VERSION);
  for (int i = 0; i < KIT_BSP_LUMPS; i++) {
    Kit_PutLong(file, 0);
    Kit_PutLong(file, 0);
  }
  for (int i = 0; i < KIT_BSP_LUMPS; i++) {
    // Pads with zero bytes to the next multiple of 4 before each lump. Example: a 10-byte entity
    // lump at 124 ends at 134, so the next lump starts at 136.
    Kit_PadTo(file, 4);
    // Slot i holds the offset at 4 + 8i and the length at 8 + 8i. The length is the unpadded lump
    // size.
    Kit_SetLong(file, 4 + 8 * i, static_cast<int32_t>(file.size()));
    Kit_SetLong(file, 8 + 8 * i, static_cast<int32_t>(lumps[i].size()));
    Kit_PutBytes(file, lumps[i]);
  }
  return file;
}

// On failure, out may already hold the lumps read so far, because it is reset at the start and
// filled lump by lump.
bool Kit_ReadBsp(const kit_bytes& file, kit_bsp& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  out = kit_bsp{};
  bool bad = false;
  // Each later header read is covered by this size check, so the offset and length reads need no
  // bad flag.
  if (file.size() < KIT_BSP_HEADER_SIZE) return fail("file shorter than its header");
  if (Kit_GetLong(file, 0) != KIT_BSP_VERSION) return fail("wrong version");
  std::size_t offset[KIT_BSP_LUMPS], length[KIT_BSP_LUMPS];
  for (int i = 0; i < KIT_BSP_LUMPS; i++) {
    int32_t o = Kit_GetLong(file, 4 + 8 * i), l = Kit_GetLong(file, 8 + 8 * i);
    // The length is compared with the room left after the offset instead of testing o + l, which
    // keeps the check free of overflow.
    if (o < 0 || l < 0 || static_cast<std::size_t>(o) > file.size() ||
        static_cast<std::size_t>(l) > file.size() - static_cast<std::size_t>(o))
      return fail("lump " + std::to_string(i) + " outside the file");
    offset[i] = static_cast<std::size_t>(o);
    length[i] = static_cast<std::size_t>(l);
  }
  // Byte lumps (entities, textures, visibility, lighting) use a record size of 1, so any length
  // passes the whole-record check below.
  static constexpr int record_size[KIT_BSP_LUMPS] = {1,
                                                     KIT_BSP_PLANE_SIZE,
                                                     1,
                                                     KIT_BSP_VERTEX_SIZE,
                                                     1,
                                                     KIT_BSP_NODE_SIZE,
                                                     KIT_BSP_MAPPING_SIZE,
                                                     KIT_BSP_FACE_SIZE,
                                                     1,
                                                     KIT_BSP_CLIP_NODE_SIZE,
                                                     KIT_BSP_LEAF_SIZE,
                                                     KIT_BSP_MARK_SURFACE_SIZE,
                                                     KIT_BSP_EDGE_SIZE,
                                                     KIT_BSP_SURFACE_EDGE_SIZE,
                                                     KIT_BSP_SUBMODEL_SIZE};
  for (int i = 0; i < KIT_BSP_LUMPS; i++)
    if (length[i] % static_cast<std::size_t>(record_size[i]) != 0)
      return fail("lump " + std::to_string(i) + " is not whole records");
  auto count = [&](int lump) { return length[lump] / static_cast<std::size_t>(record_size[lump]); };
  auto at = [&](int lump, std::size_t i) {
    return offset[lump] + i * static_cast<std::size_t>(record_size[lump]);
  };

  if (length[KIT_LUMP_ENTITIES] > 0) {
    const char* text = reinterpret_cast<const char*>(file.data() + offset[KIT_LUMP_ENTITIES]);
    // The text stops at the first NUL or at the lump end, whichever comes first, so the writer's
    // closing NUL is dropped.
    std::size_t n = strnlen(text, length[KIT_LUMP_ENTITIES]);
    out.entities.assign(text, n);
  }
  for (std::size_t i = 0; i < count(KIT_LUMP_PLANES); i++) {
    kit_bsp_plane p;
    std::size_t a = at(KIT_LUMP_PLANES, i);
    p.normal = GetVec(file, a, &bad);
    p.distance = Kit_GetFloat(file, a + 12, &bad);
    p.type = Kit_GetLong(file, a + 16, &bad);
    out.planes.push_back(p);
  }
  if (length[KIT_LUMP_TEXTURES] > 0) {
    std::size_t base = offset[KIT_LUMP_TEXTURES], len = length[KIT_LUMP_TEXTURES];
    if (len < 4) return fail("texture lump too short");
    int32_t n = Kit_GetLong(file, base);
    // Requires the offset table to fit inside the lump. Example: a 20-byte lump allows at most (20
    // - 4) / 4 = 4 textures.
    if (n < 0 || static_cast<std::size_t>(n) > (len - 4) / 4) return fail("bad texture count");
    for (int32_t i = 0; i < n; i++) {
      kit_bsp_texture t;
      int32_t o = Kit_GetLong(file, base + 4 + 4 * static_cast<std::size_t>(i));
      if (o == -1) {
        t.present = false;
        out.textures.push_back(t);
        continue;
      }
      // Requires a whole 40-byte header to fit inside the lump, which also covers the name, size
      // and level-offset reads that follow.
      if (o < 0 || static_cast<std::size_t>(o) + KIT_BSP_TEXTURE_HEADER_SIZE > len)
        return fail("texture outside its lump");
      std::size_t tex = base + static_cast<std::size_t>(o);
      const char* name = reinterpret_cast<const char*>(file.data() + tex);
      t.name.assign(name, strnlen(name, KIT_BSP_TEXTURE_NAME));
      t.width = Kit_GetLong(file, tex + 16);
      t.height = Kit_GetLong(file, tex + 20);
      // The 4096 limit keeps the level sizes below modest and bounded.
      if (t.width <= 0 || t.height <= 0 || t.width > 4096 || t.height > 4096) return fail("bad texture size");
      for (int level = 0; level < 4; level++) {
        int32_t lo = Kit_GetLong(file, tex + 24 + 4 * static_cast<std::size_t>(level));
        // Level n is (width >> n) x (height >> n) bytes. Example: 64x64 at level 2 is 16 x 16 =
        // 256 bytes.
        std::size_t bytes =
            static_cast<std::size_t>(t.width >> level) * static_cast<std::size_t>(t.height >> level);
        // lo is relative to the record, and o is relative to the lump, so their sum plus the level
        // size must stay within the lump length.
        if (lo < 0 || static_cast<std::size_t>(o) + static_cast<std::size_t>(lo) + bytes > len)
          return fail("texture level outside its lump");
        auto first = file.begin() + static_cast<std::ptrdiff_t>(tex + static_cast<std::size_t>(lo));
        t.levels[level].assign(first, first + static_cast<std::ptrdiff_t>(bytes));
      }
      out.textures.push_back(t);
    }
  }
  for (std::size_t i = 0; i < count(KIT_LUMP_VERTICES); i++)
    out.vertices.push_back(GetVec(file, at(KIT_LUMP_VERTICES, i), &bad));
  // Copied as raw bytes. A lump of length 0 gives an empty vector.
  out.visibility.assign(
      file.begin() + static_cast<std::ptrdiff_t>(offset[KIT_LUMP_VISIBILITY]),
      file.begin() + static_cast<std::ptrdiff_t>(offset[KIT_LUMP_VISIBILITY] + length[KIT_LUMP_VISIBILITY]));
  for (std::size_t i = 0; i < count(KIT_LUMP_NODES); i++) {
    std::size_t a = at(KIT_LUMP_NODES, i);
    kit_bsp_node n;
    n.plane = Kit_GetLong(file, a, &bad);
    // Children are read as signed shorts, so leaf references stay negative. first_face and
    // face_count are read unsigned.
    n.children[0] = Kit_GetShort(file, a + 4, &bad);
    n.children[1] = Kit_GetShort(file, a + 6, &bad);
    for (int j = 0; j < 3; j++) {
      n.mins[j] = Kit_GetShort(file, a + 8 + 2 * static_cast<std::size_t>(j), &bad);
      n.maxs[j] = Kit_GetShort(file, a + 14 + 2 * static_cast<std::size_t>(j), &bad);
    }
    n.first_face = GetUnsignedShort(file, a + 20, &bad);
    n.face_count = GetUnsignedShort(file, a + 22, &bad);
    out.nodes.push_back(n);
  }
  for (std::size_t i = 0; i < count(KIT_LUMP_MAPPINGS); i++) {
    std::size_t a = at(KIT_LUMP_MAPPINGS, i);
    kit_bsp_mapping m;
    // The eight floats fill s then t, each as three axis components followed by an offset.
    for (int j = 0; j < 8; j++)
      m.axes[j / 4][j % 4] = Kit_GetFloat(file, a + 4 * static_cast<std::size_t>(j), &bad);
    m.texture = Kit_GetLong(file, a + 32, &bad);
    m.flags = Kit_GetLong(file, a + 36, &bad);
    out.mappings.push_back(m);
  }
  for (std::size_t i = 0; i < count(KIT_LUMP_FACES); i++) {
    std::size_t a = at(KIT_LUMP_FACES, i);
    kit_bsp_face f;
    f.plane = Kit_GetShort(file, a, &bad);
    f.side = Kit_GetShort(file, a + 2, &bad);
    f.first_edge = Kit_GetLong(file, a + 4, &bad);
    f.edge_count = Kit_GetShort(file, a + 8, &bad);
    f.mapping = Kit_GetShort(file, a + 10, &bad);
    // Style bytes are read directly without the bad flag. They lie inside the face record, and the
    // record lies inside a lump already checked against the file size.
    for (int j = 0; j < 4; j++) f.styles[j] = file[a + 12 + static_cast<std::size_t>(j)];
    f.light_offset = Kit_GetLong(file, a + 16, &bad);
    out.faces.push_back(f);
  }
  out.lighting.assign(
      file.begin() + static_cast<std::ptrdiff_t>(offset[KIT_LUMP_LIGHTING]),
      file.begin() + static_cast<std::ptrdiff_t>(offset[KIT_LUMP_LIGHTING] + length[KIT_LUMP_LIGHTING]));
  for (std::size_t i = 0; i < count(KIT_LUMP_CLIP_NODES); i++) {
    std::size_t a = at(KIT_LUMP_CLIP_NODES, i);
    kit_bsp_clip_node c;
    c.plane = Kit_GetLong(file, a, &bad);
    c.children[0] = Kit_GetShort(file, a + 4, &bad);
    c.children[1] = Kit_GetShort(file, a + 6, &bad);
    out.clip_nodes.push_back(c);
  }
  for (std::size_t i = 0; i < count(KIT_LUMP_LEAVES); i++) {
    std::size_t a = at(KIT_LUMP_LEAVES, i);
    kit_bsp_leaf l;
    l.contents = Kit_GetLong(file, a, &bad);
    l.visibility_offset = Kit_GetLong(file, a + 4, &bad);
    for (int j = 0; j < 3; j++) {
      l.mins[j] = Kit_GetShort(file, a + 8 + 2 * static_cast<std::size_t>(j), &bad);
      l.maxs[j] = Kit_GetShort(file, a + 14 + 2 * static_cast<std::size_t>(j), &bad);
    }
    l.first_mark_surface = GetUnsignedShort(file, a + 20, &bad);
    l.mark_surface_count = GetUnsignedShort(file, a + 22, &bad);
    for (int j = 0; j < 4; j++) l.ambient[j] = file[a + 24 + static_cast<std::size_t>(j)];
    out.leaves.push_back(l);
  }
  for (std::size_t i = 0; i < count(KIT_LUMP_MARK_SURFACES); i++)
    out.mark_surfaces.push_back(GetUnsignedShort(file, at(KIT_LUMP_MARK_SURFACES, i), &bad));
  for (std::size_t i = 0; i < count(KIT_LUMP_EDGES); i++) {
    kit_bsp_edge e;
    e.vertices[0] = GetUnsignedShort(file, at(KIT_LUMP_EDGES, i), &bad);
    e.vertices[1] = GetUnsignedShort(file, at(KIT_LUMP_EDGES, i) + 2, &bad);
    out.edges.push_back(e);
  }
  for (std::size_t i = 0; i < count(KIT_LUMP_SURFACE_EDGES); i++)
    out.surface_edges.push_back(Kit_GetLong(file, at(KIT_LUMP_SURFACE_EDGES, i), &bad));
  for (std::size_t i = 0; i < count(KIT_LUMP_SUBMODELS); i++) {
    std::size_t a = at(KIT_LUMP_SUBMODELS, i);
    kit_bsp_submodel m;
    m.mins = GetVec(file, a, &bad);
    m.maxs = GetVec(file, a + 12, &bad);
    m.origin = GetVec(file, a + 24, &bad);
    for (int j = 0; j < 4; j++)
      m.head_nodes[j] = Kit_GetLong(file, a + 36 + 4 * static_cast<std::size_t>(j), &bad);
    m.visible_leaves = Kit_GetLong(file, a + 52, &bad);
    m.first_face = Kit_GetLong(file, a + 56, &bad);
    m.face_count = Kit_GetLong(file, a + 60, &bad);
    out.submodels.push_back(m);
  }
  // Every getter above only raises the flag, so one check here covers all record reads.
  if (bad) return fail("record outside the file");
  return true;
}

// Each run of zero bytes becomes a 0 followed by the run length, and longer runs are split at 255.
// Example: {5, 0, 0, 0, 7} becomes {5, 0, 3, 7}, and 300 zeros become {0, 255, 0, 45}. An empty
// row gives empty output.
kit_bytes Kit_CompressVisRow(const kit_bytes& row) {
  kit_bytes out;
  for (std::size_t i = 0; i < row.size(); i++) {
    if (row[i] != 0) {
      out.push_back(row[i]);
      continue;
    }
    int run = 0;
    while (i < row.size() && row[i] == 0 && run < 255) {
      run++;
      i++;
    }
    // The inner loop leaves i one past the run, and the outer loop's i++ would skip that byte, so
    // i is stepped back here.
    i--;
    out.push_back(0);
    out.push_back(static_cast<unsigned char>(run));
  }
  return out;
}

// Decodes the coding that Kit_CompressVisRow produces. Zero runs are just skipped, because the row
// was cleared to zeros beforehand.
bool Kit_ExpandVisRow(const kit_bytes& lump, int offset, int row_bytes, kit_bytes& row) {
  row.assign(static_cast<std::size_t>(row_bytes), 0);
  // Offset -1 marks a leaf with no stored row: every leaf is visible, so all bits are set.
  if (offset == -1) {
    row.assign(static_cast<std::size_t>(row_bytes), 0xFF);
    return true;
  }
  if (offset < 0) return false;
  std::size_t in = static_cast<std::size_t>(offset);
  int out = 0;
  while (out < row_bytes) {
    if (in >= lump.size()) return false;
    unsigned char b = lump[in++];
    if (b != 0) {
      row[static_cast<std::size_t>(out++)] = b;
      continue;
    }
    if (in >= lump.size()) return false;
    int run = lump[in++];
    // A run that would reach past row_bytes is rejected instead of clipped.
    if (out + run > row_bytes) return false;
    out += run;
  }
  return true;
}

// Axial types need an exact +1 on one axis and exact zeros elsewhere. (0, 0, 1) gives KIT_PLANE_X
// + 2, but (0, 0, -1) gives KIT_PLANE_ANY_X + 2. Ties among the absolute values go to x, then y.
int Kit_PlaneType(const kit_vec3& normal) {
  for (int i = 0; i < 3; i++)
    if (normal[i] == 1.0f && normal[(i + 1) % 3] == 0.0f && normal[(i + 2) % 3] == 0.0f)
      return KIT_PLANE_X + i;
  float ax = std::fabs(normal[0]), ay = std::fabs(normal[1]), az = std::fabs(normal[2]);
  if (ax >= ay && ax >= az) return KIT_PLANE_ANY_X;
  if (ay >= az) return KIT_PLANE_ANY_X + 1;
  return KIT_PLANE_ANY_X + 2;
}

// Returns -1 when a node number is out of range or the walk exceeds 65536 steps. Otherwise it
// decodes child c into leaf -(c + 1), so child -1 is leaf 0.
int Kit_PointLeaf(const kit_bsp& world, int head_node, const kit_vec3& point) {
  int node = head_node;
  for (int steps = 0; node >= 0 && steps < 65536; steps++) {
    if (node >= static_cast<int>(world.nodes.size())) return -1;
    const kit_bsp_node& n = world.nodes[static_cast<std::size_t>(node)];
    const kit_bsp_plane& p = world.planes.at(static_cast<std::size_t>(n.plane));
    double d = Dot(point, p.normal) - p.distance;
    node = n.children[d > 0 ? 0 : 1];
  }
  return node < 0 ? -(node + 1) : -1;
}

// Leaves of the clip tree are the negative contents values themselves, so those are returned
// unchanged. An out-of-range node or a walk over 65536 steps returns 0.
int Kit_HullContents(const kit_bsp& world, int head, const kit_vec3& point) {
  int node = head;
  for (int steps = 0; node >= 0 && steps < 65536; steps++) {
    if (node >= static_cast<int>(world.clip_nodes.size())) return 0;
    const kit_bsp_clip_node& n = world.clip_nodes[static_cast<std::size_t>(node)];
    const kit_bsp_plane& p = world.planes.at(static_cast<std::size_t>(n.plane));
    // Axial planes are tested by reading the one coordinate directly. This matches the dot product
    // when the normal is exactly +1 on that axis, as Kit_PlaneType requires for those types.
    double d = p.type < KIT_PLANE_ANY_X
                   ? point[static_cast<std::size_t>(p.type)] - static_cast<double>(p.distance)
                   : Dot(point, p.normal) - p.distance;
    // Only d < 0 goes to the back, so a point exactly on a plane goes to the front. Kit_PointLeaf
    // does the opposite.
    node = n.children[d < 0 ? 1 : 0];
  }
  return node < 0 ? node : 0;
}

// Starts the recursive split at depth 0. The result is false when any part of the segment lies in
// a solid leaf.
bool Kit_SegmentClear(const kit_bsp& world, int head_node, const kit_vec3& a, const kit_vec3& b) {
  return SegmentClear(world, head_node, a, b, 0);
}

// Each surface edge's sign chooses the corner. A positive e takes vertex 0 of edge e, and a
// negative e takes vertex 1 of edge -e: surface edge -7 gives edges[7].vertices[1]. Any index out
// of range returns an empty list.
std::vector<int> Kit_FaceVertices(const kit_bsp& world, int face) {
  std::vector<int> out;
  const kit_bsp_face& f = world.faces.at(static_cast<std::size_t>(face));
  for (int i = 0; i < f.edge_count; i++) {
    std::size_t se = static_cast<std::size_t>(f.first_edge + i);
    if (se >= world.surface_edges.size()) return {};
    int e = world.surface_edges[se];
    std::size_t edge = static_cast<std::size_t>(e >= 0 ? e : -e);
    if (edge >= world.edges.size()) return {};
    out.push_back(e >= 0 ? world.edges[edge].vertices[0] : world.edges[edge].vertices[1]);
  }
  return out;
}

// Projects each corner onto the mapping's s and t axes, then widens the range outward to multiples
// of 16. Example: values from -3 to 37 give floor(-3/16) = -1 and ceil(37/16) = 3, so mins is -16
// and extents is 64.
bool Kit_FaceExtents(const kit_bsp& world, int face, int mins[2], int extents[2]) {
  const kit_bsp_face& f = world.faces.at(static_cast<std::size_t>(face));
  if (f.mapping < 0 || f.mapping >= static_cast<int>(world.mappings.size())) return false;
  const kit_bsp_mapping& m = world.mappings[static_cast<std::size_t>(f.mapping)];
  std::vector<int> corners = Kit_FaceVertices(world, face);
  // An empty corner list means an edge number was out of range, or the face has no edges, and the
  // face is then reported as failed.
  if (corners.empty()) return false;
  float lo[2] = {999999, 999999}, hi[2] = {-99999, -99999};
  for (int v : corners) {
    if (v < 0 || v >= static_cast<int>(world.vertices.size())) return false;
    const kit_vec3& p = world.vertices[static_cast<std::size_t>(v)];
    for (int j = 0; j < 2; j++) {
      // Single precision, term by term, as the loader computes it.
      float value = p[0] * m.axes[j][0] + p[1] * m.axes[j][1] + p[2] * m.axes[j][2] + m.axes[j][3];
      if (value < lo[j]) lo[j] = value;
      if (value > hi[j]) hi[j] = value;
    }
  }
  for (int j = 0; j < 2; j++) {
    // The scale by 1/16 is done in float before rounding, keeping the same single-precision steps
    // as the projection above.
    int low = static_cast<int>(std::floor(static_cast<double>(lo[j] * 0.0625f)));
    int high = static_cast<int>(std::ceil(static_cast<double>(hi[j] * 0.0625f)));
    mins[j] = low * 16;
    extents[j] = (high - low) * 16;
  }
  return true;
}

// Light map samples are one per 16 texels plus one on each axis, times the number of styles in
// use. Styles stop at the first KIT_LIGHT_STYLE_NONE. Example: extents 32 by 16 with two styles
// gives 2 * 3 * 2 = 12 bytes.
int Kit_FaceLightBytes(const kit_bsp& world, int face) {
  const kit_bsp_face& f = world.faces.at(static_cast<std::size_t>(face));
  if (f.light_offset < 0) return 0;
  int mins[2], extents[2];
  if (!Kit_FaceExtents(world, face, mins, extents)) return 0;
  int styles = 0;
  while (styles < 4 && f.styles[styles] != KIT_LIGHT_STYLE_NONE) styles++;
  return styles * ((extents[0] >> 4) + 1) * ((extents[1] >> 4) + 1);
}
