// Animated mesh files: writer, checked reader, the light-normal table and the
// packing of shapes given in model units.
#include "tools/kit/mesh_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The four characters are packed with the first one in the lowest byte. Kit_ReadMesh rejects any
// file whose first long is not exactly this value.
constexpr int32_t MESH_MAGIC = 'O' | ('V' << 8) | ('P' << 16) | ('O' << 24);
// Each pose name takes a fixed 16-byte field. ReadPose keeps the bytes up to the first zero, so a
// name that fills all 16 bytes comes back with no terminator needed.
constexpr int NAME_SIZE = 16;
// 1 << 20 is 1048576. Keeping every count at or below this keeps the products count * 4, count *
// 12 and count * 16 small in size_t. It also stops a corrupt header from starting an enormous
// loop.
constexpr int MAX_COUNT = 1 << 20;  // the reader's sanity bound on any count

// clang-format off
const std::array<std::array<float, 3>, KIT_MESH_NORMALS> normals = {{
    {{-0.525731f, 0.000000f, 0.850651f}},
    {{-0.442863f, 0.238856f, 0.864188f}},
    {{-0.295242f, 0.000000f, 0.955423f}},
    {{-0.309017f, 0.500000f, 0.809017f}},
    {{-0.162460f, 0.262866f, 0.951056f}},
    {{0.000000f, 0.000000f, 1.000000f}},
    {{0.000000f, 0.850651f, 0.525731f}},
    {{-0.147621f, 0.716567f, 0.681718f}},
    {{0.147621f, 0.716567f, 0.681718f}},
    {{0.000000f, 0.525731f, 0.850651f}},
    {{0.309017f, 0.500000f, 0.809017f}},
    {{0.525731f, 0.000000f, 0.850651f}},
    {{0.295242f, 0.000000f, 0.955423f}},
    {{0.442863f, 0.238856f, 0.864188f}},
    {{0.162460f, 0.262866f, 0.951056f}},
    {{-0.681718f, 0.147621f, 0.716567f}},
    {{-0.809017f, 0.309017f, 0.500000f}},
    {{-0.587785f, 0.425325f, 0.688191f}},
    {{-0.850651f, 0.525731f, 0.000000f}},
    {{-0.864188f, 0.442863f, 0.238856f}},
    {{-0.716567f, 0.681718f, 0.147621f}},
    {{-0.688191f, 0.587785f, 0.425325f}},
    {{-0.500000f, 0.809017f, 0.309017f}},
    {{-0.238856f, 0.864188f, 0.442863f}},
    {{-0.425325f, 0.688191f, 0.587785f}},
    {{-0.716567f, 0.681718f, -0.147621f}},
    {{-0.500000f, 0.809017f, -0.309017f}},
    {{-0.525731f, 0.850651f, 0.000000f}},
    {{0.000000f, 0.850651f, -0.525731f}},
    {{-0.238856f, 0.864188f, -0.442863f}},
    {{0.000000f, 0.955423f, -0.295242f}},
    {{-0.262866f, 0.951056f, -0.162460f}},
    {{0.000000f, 1.000000f, 0.000000f}},
    {{0.000000f, 0.955423f, 0.295242f}},
    {{-0.262866f, 0.951056f, 0.162460f}},
    {{0.238856f, 0.864188f, 0.442863f}},
    {{0.262866f, 0.951056f, 0.162460f}},
    {{0.500000f, 0.809017f, 0.309017f}},
    {{0.238856f, 0.864188f, -0.442863f}},
    {{0.262866f, 0.951056f, -0.162460f}},
    {{0.500000f, 0.809017f, -0.309017f}},
    {{0.850651f, 0.525731f, 0.000000f}},
    {{0.716567f, 0.681718f, 0.147621f}},
    {{0.716567f, 0.681718f, -0.147621f}},
    {{0.525731f, 0.850651f, 0.000000f}},
    {{0.425325f, 0.688191f, 0.587785f}},
    {{0.864188f, 0.442863f, 0.238856f}},
    {{0.688191f, 0.587785f, 0.425325f}},
    {{0.809017f, 0.309017f, 0.500000f}},
    {{0.681718f, 0.147621f, 0.716567f}},
    {{0.587785f, 0.425325f, 0.688191f}},
    {{0.955423f, 0.295242f, 0.000000f}},
    {{1.000000f, 0.000000f, 0.000000f}},
    {{0.951056f, 0.162460f, 0.262866f}},
    {{0.850651f, -0.525731f, 0.000000f}},
    {{0.955423f, -0.295242f, 0.000000f}},
    {{0.864188f, -0.442863f, 0.238856f}},
    {{0.951056f, -0.162460f, 0.262866f}},
    {{0.809017f, -0.309017f, 0.500000f}},
    {{0.681718f, -0.147621f, 0.716567f}},
    {{0.850651f, 0.000000f, 0.525731f}},
    {{0.864188f, 0.442863f, -0.238856f}},
    {{0.809017f, 0.309017f, -0.500000f}},
    {{0.951056f, 0.162460f, -0.262866f}},
    {{0.525731f, 0.000000f, -0.850651f}},
    {{0.681718f, 0.147621f, -0.716567f}},
    {{0.681718f, -0.147621f, -0.716567f}},
    {{0.850651f, 0.000000f, -0.525731f}},
    {{0.809017f, -0.309017f, -0.500000f}},
    {{0.864188f, -0.442863f, -0.238856f}},
    {{0.951056f, -0.162460f, -0.262866f}},
    {{0.147621f, 0.716567f, -0.681718f}},
    {{0.309017f, 0.500000f, -0.809017f}},
    {{0.425325f, 0.688191f, -0.587785f}},
    {{0.442863f, 0.238856f, -0.864188f}},
    {{0.587785f, 0.425325f, -0.688191f}},
    {{0.688191f, 0.587785f, -0.425325f}},
    {{-0.147621f, 0.716567f, -0.681718f}},
    {{-0.309017f, 0.500000f, -0.809017f}},
    {{0.000000f, 0.525731f, -0.850651f}},
    {{-0.525731f, 0.000000f, -0.850651f}},
    {{-0.442863f, 0.238856f, -0.864188f}},
    {{-0.295242f, 0.000000f, -0.955423f}},
    {{-0.162460f, 0.262866f, -0.951056f}},
    {{0.000000f, 0.000000f, -1.000000f}},
    {{0.295242f, 0.000000f, -0.955423f}},
    {{0.162460f, 0.262866f, -0.951056f}},
    {{-0.442863f, -0.238856f, -0.864188f}},
    {{-0.309017f, -0.500000f, -0.809017f}},
    {{-0.162460f, -0.262866f, -0.951056f}},
    {{0.000000f, -0.850651f, -0.525731f}},
    {{-0.147621f, -0.716567f, -0.681718f}},
    {{0.147621f, -0.716567f, -0.681718f}},
    {{0.000000f, -0.525731f, -0.850651f}},
    {{0.309017f, -0.500000f, -0.809017f}},
    {{0.442863f, -0.238856f, -0.864188f}},
    {{0.162460f, -0.262866f, -0.951056f}},
    {{0.238856f, -0.864188f, -0.442863f}},
    {{0.500000f, -0.809017f, -0.309017f}},
    {{0.425325f, -0.688191f, -0.587785f}},
    {{0.716567f, -0.681718f, -0.147621f}},
    {{0.688191f, -0.587785f, -0.425325f}},
    {{0.587785f, -0.425325f, -0.688191f}},
    {{0.000000f, -0.955423f, -0.295242f}},
    {{0.000000f, -1.000000f, 0.000000f}},
    {{0.262866f, -0.951056f, -0.162460f}},
    {{0.000000f, -0.850651f, 0.525731f}},
    {{0.000000f, -0.955423f, 0.295242f}},
    {{0.238856f, -0.864188f, 0.442863f}},
    {{0.262866f, -0.951056f, 0.162460f}},
    {{0.500000f, -0.809017f, 0.309017f}},
    {{0.716567f, -0.681718f, 0.147621f}},
    {{0.525731f, -0.850651f, 0.000000f}},
    {{-0.238856f, -0.864188f, -0.442863f}},
    {{-0.500000f, -0.809017f, -0.309017f}},
    {{-0.262866f, -0.951056f, -0.162460f}},
    {{-0.850651f, -0.525731f, 0.000000f}},
    {{-0.716567f, -0.681718f, -0.147621f}},
    {{-0.716567f, -0.681718f, 0.147621f}},
    {{-0.525731f, -0.850651f, 0.000000f}},
    {{-0.500000f, -0.809017f, 0.309017f}},
    {{-0.238856f, -0.864188f, 0.442863f}},
    {{-0.262866f, -0.951056f, 0.162460f}},
    {{-0.864188f, -0.442863f, 0.238856f}},
    {{-0.809017f, -0.309017f, 0.500000f}},
    {{-0.688191f, -0.587785f, 0.425325f}},
    {{-0.681718f, -0.147621f, 0.716567f}},
    {{-0.442863f, -0.238856f, 0.864188f}},
    {{-0.587785f, -0.425325f, 0.688191f}},
    {{-0.309017f, -0.500000f, 0.809017f}},
    {{-0.147621f, -0.716567f, 0.681718f}},
    {{-0.425325f, -0.688191f, 0.587785f}},
    {{-0.162460f, -0.262866f, 0.951056f}},
    {{0.442863f, -0.238856f, 0.864188f}},
    {{0.162460f, -0.262866f, 0.951056f}},
    {{0.309017f, -0.500000f, 0.809017f}},
    {{0.147621f, -0.716567f, 0.681718f}},
    {{0.000000f, -0.525731f, 0.850651f}},
    {{0.425325f, -0.688191f, 0.587785f}},
    {{0.587785f, -0.425325f, 0.688191f}},
    {{0.688191f, -0.587785f, 0.425325f}},
    {{-0.955423f, 0.295242f, 0.000000f}},
    {{-0.951056f, 0.162460f, 0.262866f}},
    {{-1.000000f, 0.000000f, 0.000000f}},
    {{-0.850651f, 0.000000f, 0.525731f}},
    {{-0.955423f, -0.295242f, 0.000000f}},
    {{-0.951056f, -0.162460f, 0.262866f}},
    {{-0.864188f, 0.442863f, -0.238856f}},
    {{-0.951056f, 0.162460f, -0.262866f}},
    {{-0.809017f, 0.309017f, -0.500000f}},
    {{-0.864188f, -0.442863f, -0.238856f}},
    {{-0.951056f, -0.162460f, -0.262866f}},
    {{-0.809017f, -0.309017f, -0.500000f}},
    {{-0.681718f, 0.147621f, -0.716567f}},
    {{-0.681718f, -0.147621f, -0.716567f}},
    {{-0.850651f, 0.000000f, -0.525731f}},
    {{-0.688191f, 0.587785f, -0.425325f}},
    {{-0.587785f, 0.425325f, -0.688191f}},
    {{-0.425325f, 0.688191f, -0.587785f}},
    {{-0.425325f, -0.688191f, -0.587785f}},
    {{-0.587785f, -0.425325f, -0.688191f}},
    {{-0.688191f, -0.587785f, -0.425325f}},
}};
// clang-format on

void PutVertex(kit_bytes& out, const kit_mesh_vertex& v) {
  // A vertex is 4 bytes: the three packed coordinates, then the light-normal index. reader::Vertex
  // reads back the same layout.
  for (unsigned char c : v.v) Kit_PutByte(out, c);
  Kit_PutByte(out, v.normal);
}

// A pose is laid out as its min box, its max box, the 16-byte name, then its vertices. No vertex
// count is written. The reader takes the count from the header's st count, so every pose must hold
// exactly mesh.st.size() vertices or everything after it is misread.
void PutPose(kit_bytes& out, const kit_mesh_pose& pose) {
  PutVertex(out, pose.bbox_min);
  PutVertex(out, pose.bbox_max);
  Kit_PutFixedString(out, pose.name, NAME_SIZE);
  for (const kit_mesh_vertex& v : pose.vertices) PutVertex(out, v);
}

// A cursor over the file that records the first read past its end.
struct reader {
  // Only a reference to the data is held, so the byte buffer must outlive the reader.
  const kit_bytes& data;
  // Long and Float advance this by 4 even when the read fails, so it can end up past data.size().
  std::size_t at = 0;
  // Once set, this stays set, so many reads can run and be checked once afterwards.
  bool bad = false;

  // The offset moves even on a failed read. That is why Has tests at <= data.size() before
  // subtracting.
  int32_t Long() {
    int32_t v = Kit_GetLong(data, at, &bad);
    at += 4;
    return v;
  }
  float Float() {
    const float f = Kit_GetFloat(data, at, &bad);
    at += 4;
    return f;
  }
  // The at <= size test comes first so that size - at cannot wrap around as an unsigned value when
  // at has run past the end.
  bool Has(std::size_t bytes) const { return !bad && at <= data.size() && data.size() - at >= bytes; }
  // On a shortfall this sets bad, returns an empty buffer and leaves the offset where it was.
  kit_bytes Bytes(std::size_t n) {
    if (!Has(n)) {
      bad = true;
      return {};
    }
    kit_bytes out(data.begin() + static_cast<std::ptrdiff_t>(at),
                  data.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    return out;
  }
  // If the 4 bytes are missing, this returns a default-constructed vertex with bad set. Callers
  // must check bad rather than trust the value.
  kit_mesh_vertex Vertex() {
    kit_mesh_vertex v;
    kit_bytes b = Bytes(4);
    if (b.size() == 4) {
      for (int i = 0; i < 3; i++) v.v[i] = b[static_cast<std::size_t>(i)];
      v.normal = b[3];
    }
    return v;
  }
};

// vertex_count comes from the header. The Has check before the loop means a huge count on a short
// file fails at once instead of pushing vertices one by one. For example, 1000 vertices need 4000
// bytes left.
bool ReadPose(reader& r, int vertex_count, kit_mesh_pose& pose) {
  pose.bbox_min = r.Vertex();
  pose.bbox_max = r.Vertex();
  kit_bytes name = r.Bytes(NAME_SIZE);
  // Both box reads and the name read go through the sticky flag, so one check here covers all
  // three.
  if (r.bad) return false;
  // The name is cut at the first zero byte, or kept at all 16 bytes if it has no zero.
  pose.name.assign(reinterpret_cast<const char*>(name.data()),
                   strnlen(reinterpret_cast<const char*>(name.data()), NAME_SIZE));
  if (!r.Has(static_cast<std::size_t>(vertex_count) * 4)) return false;
  for (int i = 0; i < vertex_count; i++) pose.vertices.push_back(r.Vertex());
  return !r.bad;
}

using vec3 = std::array<float, 3>;

vec3 Sub(const vec3& a, const vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// This is the usual right-handed cross product. Its length is twice the area of the triangle
// spanned by a and b.
vec3 Cross(const vec3& a, const vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

}  // namespace

// The writer emits a fixed-order header, then skins, texture coordinates, triangles and frames.
// The counts come from the vector sizes. For group skins and group frames, the whole intervals
// vector is written, but the reader reads one interval per image or pose. So intervals must have
// the same length as images or poses for the file to read back. Each skin image is written raw,
// and the reader expects skin_width * skin_height bytes for it.
kit_bytes Kit_WriteMesh(const kit_mesh& mesh) {
  kit_bytes out;
  Kit_PutLong(out, MESH_MAGIC);
  Kit_PutLong(out, KIT_MESH_VERSION);
  for (float f : mesh.scale) Kit_PutFloat(out, f);
  for (float f : mesh.scale_origin) Kit_PutFloat(out, f);
  Kit_PutFloat(out, mesh.reserved_value);
  for (float f : mesh.reserved_vector) Kit_PutFloat(out, f);
  Kit_PutLong(out, static_cast<int32_t>(mesh.skins.size()));
  Kit_PutLong(out, mesh.skin_width);
  Kit_PutLong(out, mesh.skin_height);
  Kit_PutLong(out, static_cast<int32_t>(mesh.st.size()));
  Kit_PutLong(out, static_cast<int32_t>(mesh.triangles.size()));
  Kit_PutLong(out, static_cast<int32_t>(mesh.frames.size()));
  Kit_PutLong(out, mesh.sync_type);
  Kit_PutLong(out, mesh.flags);
  Kit_PutFloat(out, mesh.size);
  for (const kit_mesh_skin& skin : mesh.skins) {
    // A plain skin carries only the flag and one image. A group also carries its image count and
    // intervals before the images.
    Kit_PutLong(out, skin.group ? 1 : 0);
    if (skin.group) {
      Kit_PutLong(out, static_cast<int32_t>(skin.images.size()));
      for (float f : skin.intervals) Kit_PutFloat(out, f);
    }
    for (const kit_bytes& image : skin.images) Kit_PutBytes(out, image);
  }
  for (const kit_mesh_st& st : mesh.st) {
    Kit_PutLong(out, st.on_seam);
    Kit_PutLong(out, st.s);
    Kit_PutLong(out, st.t);
  }
  for (const kit_mesh_triangle& t : mesh.triangles) {
    Kit_PutLong(out, t.faces_front);
    for (int v : t.vertices) Kit_PutLong(out, v);
  }
  for (const kit_mesh_frame& frame : mesh.frames) {
    Kit_PutLong(out, frame.group ? 1 : 0);
    // A group frame writes its pose count, an overall box and the intervals. A plain frame goes
    // straight to its single pose.
    if (frame.group) {
      Kit_PutLong(out, static_cast<int32_t>(frame.poses.size()));
      PutVertex(out, frame.bbox_min);
      PutVertex(out, frame.bbox_max);
      for (float f : frame.intervals) Kit_PutFloat(out, f);
    }
    for (const kit_mesh_pose& pose : frame.poses) PutPose(out, pose);
  }
  return out;
}

// On failure this returns false, and error (if it is non-null) gets a short reason. The output
// holds whatever was parsed before the failure, because it is reset first.
bool Kit_ReadMesh(const kit_bytes& file, kit_mesh& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // The reset means a failed read never leaves data from an earlier mesh mixed into the result.
  out = kit_mesh{};
  reader r{file};
  if (r.Long() != MESH_MAGIC) return fail("not a mesh");
  if (r.Long() != KIT_MESH_VERSION) return fail("wrong version");
  for (float& f : out.scale) f = r.Float();
  for (float& f : out.scale_origin) f = r.Float();
  out.reserved_value = r.Float();
  for (float& f : out.reserved_vector) f = r.Float();
  int skins = r.Long();
  out.skin_width = r.Long();
  out.skin_height = r.Long();
  int vertices = r.Long(), triangles = r.Long(), frames = r.Long();
  out.sync_type = r.Long();
  out.flags = r.Long();
  out.size = r.Float();
  // The header fields are read without checking each one. The sticky bad flag lets this single
  // test catch a header cut short anywhere.
  if (r.bad) return fail("header past the end");
  // The counts are checked before any loop uses them. Negative or oversized values would otherwise
  // drive the allocations and the size_t products below.
  if (skins < 0 || vertices < 0 || triangles < 0 || frames < 0 || skins > MAX_COUNT || vertices > MAX_COUNT ||
      triangles > MAX_COUNT || frames > MAX_COUNT)
    return fail("bad counts");
  // Skin width and height are each limited to 1..4096. The byte count per image is then at most
  // 16777216, and the product is taken in size_t.
  if (out.skin_width <= 0 || out.skin_height <= 0 || out.skin_width > 4096 || out.skin_height > 4096)
    return fail("bad skin size");
  std::size_t image = static_cast<std::size_t>(out.skin_width) * static_cast<std::size_t>(out.skin_height);
  for (int i = 0; i < skins; i++) {
    kit_mesh_skin skin;
    skin.group = r.Long() != 0;
    int n = 1;
    if (skin.group) {
      n = r.Long();
      // This checks that the n four-byte intervals are present before reading them. The n images
      // that follow are checked one at a time by Bytes.
      if (n < 1 || n > MAX_COUNT || !r.Has(static_cast<std::size_t>(n) * 4)) return fail("bad skin group");
      for (int j = 0; j < n; j++) skin.intervals.push_back(r.Float());
    }
    for (int j = 0; j < n; j++) {
      skin.images.push_back(r.Bytes(image));
      if (r.bad) return fail("skin past the end");
    }
    out.skins.push_back(skin);
  }
  // Each texture coordinate is three longs (12 bytes) and each triangle is four longs (16 bytes).
  // For example, 100 coordinates and 50 triangles need 2000 bytes left. With both counts at most 1
  // << 20, the sum cannot overflow.
  if (!r.Has(static_cast<std::size_t>(vertices) * 12 + static_cast<std::size_t>(triangles) * 16))
    return fail("vertices or triangles past the end");
  for (int i = 0; i < vertices; i++) {
    kit_mesh_st st;
    st.on_seam = r.Long();
    st.s = r.Long();
    st.t = r.Long();
    // The seam flag may only be 0 or KIT_MESH_ON_SEAM. Any other value is treated as corruption.
    if (st.on_seam != 0 && st.on_seam != KIT_MESH_ON_SEAM) return fail("bad seam flag");
    out.st.push_back(st);
  }
  for (int i = 0; i < triangles; i++) {
    kit_mesh_triangle t;
    t.faces_front = r.Long();
    for (int& v : t.vertices) {
      v = r.Long();
      // Each triangle corner must index an existing texture coordinate or vertex, in [0,
      // vertices), so later lookups by index stay in bounds.
      if (v < 0 || v >= vertices) return fail("triangle vertex out of range");
    }
    out.triangles.push_back(t);
  }
  for (int i = 0; i < frames; i++) {
    kit_mesh_frame frame;
    frame.group = r.Long() != 0;
    int n = 1;
    if (frame.group) {
      n = r.Long();
      if (n < 1 || n > MAX_COUNT) return fail("bad frame group");
      frame.bbox_min = r.Vertex();
      frame.bbox_max = r.Vertex();
      // This check comes after the two box reads, so it tests the room left for the n intervals.
      if (!r.Has(static_cast<std::size_t>(n) * 4)) return fail("frame group past the end");
      for (int j = 0; j < n; j++) frame.intervals.push_back(r.Float());
    }
    for (int j = 0; j < n; j++) {
      kit_mesh_pose pose;
      if (!ReadPose(r, vertices, pose)) return fail("frame past the end");
      for (const kit_mesh_vertex& v : pose.vertices)
        if (v.normal >= KIT_MESH_NORMALS) return fail("bad light normal");
      frame.poses.push_back(pose);
    }
    out.frames.push_back(frame);
  }
  if (r.bad) return fail("past the end");
  // The file must be used up exactly. Trailing bytes mean the counts and the data disagree.
  if (r.at != file.size()) return fail("bytes after the last frame");
  return true;
}

const std::array<std::array<float, 3>, KIT_MESH_NORMALS>& Kit_MeshNormals() { return normals; }

// This returns the table index with the largest dot product with direction. The direction need not
// be unit length, since a positive scale does not change which index wins. Ties keep the lower
// index. A zero vector gives every dot product 0, so index 0 is returned.
int Kit_NearestMeshNormal(const std::array<float, 3>& direction) {
  int best = 0;
  double best_dot = -1e30;
  for (int i = 0; i < KIT_MESH_NORMALS; i++) {
    const auto& n = normals[static_cast<std::size_t>(i)];
    double d = static_cast<double>(n[0]) * direction[0] + static_cast<double>(n[1]) * direction[1] +
               static_cast<double>(n[2]) * direction[2];
    if (d > best_dot) {
      best_dot = d;
      best = i;
    }
  }
  return best;
}

// One box over every pose sets a shared scale and origin, so that each coordinate packs into
// 0..255. Each pose then becomes its own plain frame, with one normal index per vertex from the
// summed face normals. Triangle corners index both shape.st and each pose's positions, so those
// must be the same length.
kit_mesh Kit_PackMeshShape(const kit_mesh_shape& shape, int skin_width, int skin_height) {
  kit_mesh mesh;
  mesh.skin_width = skin_width;
  mesh.skin_height = skin_height;
  mesh.st = shape.st;
  mesh.triangles = shape.triangles;
  vec3 lo = {1e30f, 1e30f, 1e30f}, hi = {-1e30f, -1e30f, -1e30f};
  for (const auto& pose : shape.poses)
    for (const vec3& p : pose)
      for (int a = 0; a < 3; a++) {
        lo[static_cast<std::size_t>(a)] =
            std::min(lo[static_cast<std::size_t>(a)], p[static_cast<std::size_t>(a)]);
        hi[static_cast<std::size_t>(a)] =
            std::max(hi[static_cast<std::size_t>(a)], p[static_cast<std::size_t>(a)]);
      }
  double radius = 0;
  for (int a = 0; a < 3; a++) {
    std::size_t i = static_cast<std::size_t>(a);
    float span = hi[i] - lo[i];
    // Packed 255 maps to the top of the span. For example, x from -10 to 41 gives a span of 51 and
    // a scale of 0.2. A zero span uses a scale of 1 so that the division below never divides by
    // zero.
    mesh.scale[i] = span > 0 ? span / 255.0f : 1.0f;
    mesh.scale_origin[i] = lo[i];
    // reserved_value gets the distance from the model origin to the box corner farthest from it.
    // For example, boxes of -3..4, -1..2 and 0..0 give sqrt(16 + 4) ≈ 4.47.
    double far = std::max(std::fabs(lo[i]), std::fabs(hi[i]));
    radius += far * far;
  }
  mesh.reserved_value = static_cast<float>(std::sqrt(radius));
  mesh.size = 0;
  for (std::size_t p = 0; p < shape.poses.size(); p++) {
    const auto& positions = shape.poses[p];
    // Vertex normals: the mean of the normals of the triangles around each vertex.
    std::vector<vec3> sums(positions.size(), vec3{0, 0, 0});
    for (const kit_mesh_triangle& t : shape.triangles) {
      const vec3& a = positions[static_cast<std::size_t>(t.vertices[0])];
      const vec3& b = positions[static_cast<std::size_t>(t.vertices[1])];
      const vec3& c = positions[static_cast<std::size_t>(t.vertices[2])];
      // Triangles run clockwise seen from outside, so the outward normal is (c-a) x (b-a).
      vec3 n = Cross(Sub(c, a), Sub(b, a));
      for (int v : t.vertices)
        for (int k = 0; k < 3; k++)
          sums[static_cast<std::size_t>(v)][static_cast<std::size_t>(k)] += n[static_cast<std::size_t>(k)];
    }
    kit_mesh_pose pose;
    // Poses without a supplied name are called "frame" plus their index, for example "frame3".
    pose.name = p < shape.pose_names.size() ? shape.pose_names[p] : "frame" + std::to_string(p);
    // These start inverted so that the first vertex sets both ends. The result is the pose's own
    // box in packed units, not the shared box.
    unsigned char bmin[3] = {255, 255, 255}, bmax[3] = {0, 0, 0};
    for (std::size_t v = 0; v < positions.size(); v++) {
      kit_mesh_vertex packed;
      for (int a = 0; a < 3; a++) {
        std::size_t i = static_cast<std::size_t>(a);
        // This is the quantization step. For example, x = 0 with origin -10 and scale 0.2 gives
        // round(50) = 50. The clamp absorbs float rounding that would land just outside 0..255.
        double q = std::round((positions[v][i] - mesh.scale_origin[i]) / mesh.scale[i]);
        packed.v[a] = static_cast<unsigned char>(std::clamp(q, 0.0, 255.0));
        bmin[a] = std::min(bmin[a], packed.v[a]);
        bmax[a] = std::max(bmax[a], packed.v[a]);
      }
      // A vertex that no triangle uses has a zero sum and so gets normal index 0.
      packed.normal = static_cast<unsigned char>(Kit_NearestMeshNormal(sums[v]));
      pose.vertices.push_back(packed);
    }
    for (int a = 0; a < 3; a++) {
      pose.bbox_min.v[a] = bmin[a];
      pose.bbox_max.v[a] = bmax[a];
    }
    kit_mesh_frame frame;
    frame.poses.push_back(pose);
    mesh.frames.push_back(frame);
  }
  return mesh;
}

// This is the inverse of the packing in Kit_PackMeshShape. The error is at most half a scale step
// per axis. For example, packed 50 with scale 0.2 and origin -10 gives 0.
std::array<float, 3> Kit_MeshVertexPosition(const kit_mesh& mesh, const kit_mesh_vertex& v) {
  return {v.v[0] * mesh.scale[0] + mesh.scale_origin[0], v.v[1] * mesh.scale[1] + mesh.scale_origin[1],
          v.v[2] * mesh.scale[2] + mesh.scale_origin[2]};
}

kit_mesh Kit_TestMesh(int vertex_count, int skin_width, int skin_height) {
  kit_mesh mesh;
  mesh.skin_width = skin_width;
  mesh.skin_height = skin_height;
  // The width times height product is taken in int before the cast to size_t.
  mesh.skins.push_back({false, {kit_bytes(static_cast<std::size_t>(skin_width * skin_height), 1)}, {}});
  kit_mesh_pose pose;
  pose.name = "base";
  for (int i = 0; i < vertex_count; i++) {
    kit_mesh_st st;
    st.s = i % (skin_width > 0 ? skin_width : 1);
    // The t coordinate steps up once every 7 vertices and wraps at the skin height. For example, i
    // = 20 with height 4 gives 2.
    st.t = (i / 7) % (skin_height > 0 ? skin_height : 1);
    mesh.st.push_back(st);
    kit_mesh_vertex v;
    // x is the low byte of the index, y the next byte, and z the low byte of 7 * i. For example, i
    // = 300 gives 44, 1 and 52.
    v.v[0] = static_cast<unsigned char>(i & 0xFF);
    v.v[1] = static_cast<unsigned char>((i >> 8) & 0xFF);
    v.v[2] = static_cast<unsigned char>((i * 7) & 0xFF);
    v.normal = static_cast<unsigned char>(i % KIT_MESH_NORMALS);
    pose.vertices.push_back(v);
  }
  pose.bbox_max.v[0] = pose.bbox_max.v[1] = pose.bbox_max.v[2] = 255;
  // This is a fan around vertex 0 with faces_front set to 1. Five vertices give (0,1,2), (0,2,3)
  // and (0,3,4), and fewer than 3 vertices give no triangles.
  for (int i = 1; i + 1 < vertex_count; i++) mesh.triangles.push_back({1, {0, i, i + 1}});
  kit_mesh_frame frame;
  frame.poses.push_back(pose);
  mesh.frames.push_back(frame);
  return mesh;
}
