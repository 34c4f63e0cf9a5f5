// Mesh files written by the kit: the layout of the header and of every section, a
// round trip through the kit's reader, the light normals, shape packing, and the
// sample game's meshes (limits, winding, groups).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tools/kit/mesh_writer.h"
#include "tools/kit/models_sample.h"

namespace {

// Reads four bytes as a 32-bit integer through Kit_GetLong and copies the bits into a float with
// memcpy. This gives the float stored at that offset in the file.
float FloatAt(const kit_bytes& b, std::size_t at) {
  int32_t bits = Kit_GetLong(b, at);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Header offsets traced: 0 holds the identifier, 4 the version, 8..16 the scale and 20..28 the
// scale origin (so 28 is its third axis, -3). The counts run from 48 to 68, then sync type at 72,
// flags at 76 and size at 80.
TEST(MeshWriter, LaysOutHeaderAndSections) {
  kit_mesh m = Kit_TestMesh(4, 8, 2);
  m.scale = {0.5f, 1, 2};
  m.scale_origin = {-1, -2, -3};
  m.sync_type = 1;
  m.flags = 8;
  m.size = 11;
  // A skin group of two images after the single skin, and a frame group of two poses.
  m.skins.push_back({true, {kit_bytes(16, 2), kit_bytes(16, 3)}, {0.1f, 0.3f}});
  kit_mesh_frame group = m.frames[0];
  group.group = true;
  group.poses.push_back(group.poses[0]);
  group.poses[1].name = "last";
  group.intervals = {0.2f, 0.4f};
  m.frames.push_back(group);
  kit_bytes f = Kit_WriteMesh(m);

  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "OVPO");
  EXPECT_EQ(Kit_GetLong(f, 4), 6);
  EXPECT_EQ(FloatAt(f, 8), 0.5f);
  EXPECT_EQ(FloatAt(f, 28), -3.0f);
  EXPECT_EQ(Kit_GetLong(f, 48), 2) << "skins";
  EXPECT_EQ(Kit_GetLong(f, 52), 8) << "skin width";
  EXPECT_EQ(Kit_GetLong(f, 56), 2) << "skin height";
  EXPECT_EQ(Kit_GetLong(f, 60), 4) << "vertices";
  EXPECT_EQ(Kit_GetLong(f, 64), 2) << "triangles";
  EXPECT_EQ(Kit_GetLong(f, 68), 2) << "frames";
  EXPECT_EQ(Kit_GetLong(f, 72), 1);
  EXPECT_EQ(Kit_GetLong(f, 76), 8);
  EXPECT_EQ(FloatAt(f, 80), 11.0f);
  // A single skin is a 4-byte type followed by 16 image bytes. A skin group is type, count, two
  // 4-byte intervals and two 16-byte images: 4+4+8+32 = 48, which matches 16+32 after the type was
  // already counted.
  std::size_t at = KIT_MESH_HEADER_SIZE;
  EXPECT_EQ(Kit_GetLong(f, at), 0) << "single skin";
  at += 4 + 16;
  EXPECT_EQ(Kit_GetLong(f, at), 1) << "skin group";
  EXPECT_EQ(Kit_GetLong(f, at + 4), 2);
  EXPECT_EQ(FloatAt(f, at + 12), 0.3f);
  EXPECT_EQ(f[at + 16 + 16], 3) << "second image of the group";
  at += 16 + 32;
  // The texture coordinates take 12 bytes per vertex (4 × 12) and the triangles 16 bytes each (2 ×
  // 16).
  at += 4 * 12 + 2 * 16;  // texture coordinates, triangles
  // A single frame is a 4-byte type followed by one pose. A pose is an 8-byte box, a 16-byte name
  // starting at type+12, and four 4-byte vertices, so 4+8+16+16. A frame group is type, count, an
  // 8-byte box and two intervals (the second at +20), then two 40-byte poses; the final position
  // must equal the file size.
  EXPECT_EQ(Kit_GetLong(f, at), 0) << "single frame";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[at + 12])), "base");
  at += 4 + 8 + 16 + 16;
  EXPECT_EQ(Kit_GetLong(f, at), 1) << "frame group";
  EXPECT_EQ(Kit_GetLong(f, at + 4), 2);
  EXPECT_EQ(FloatAt(f, at + 20), 0.4f) << "after the count and the group box";
  at += 4 + 4 + 8 + 8;
  at += 2 * (8 + 16 + 16);
  EXPECT_EQ(at, f.size());

  // Reading the file and writing it again must give back the same bytes, and the name of the
  // group's second pose must survive the trip.
  kit_mesh back;
  std::string error;
  ASSERT_TRUE(Kit_ReadMesh(f, back, &error)) << error;
  EXPECT_EQ(Kit_WriteMesh(back), f);
  EXPECT_EQ(back.frames[1].poses[1].name, "last");
}

// Each broken input must be refused: the file cut short by one byte, a triangle corner index of 3,
// a vertex normal index of 162, and a version byte changed from 6 to 7.
TEST(MeshWriter, ReaderRefusesWhatWouldReadOutside) {
  kit_bytes good = Kit_WriteMesh(Kit_TestMesh(3, 4, 4));
  kit_mesh m;
  EXPECT_TRUE(Kit_ReadMesh(good, m));
  kit_bytes cut(good.begin(), good.end() - 1);
  EXPECT_FALSE(Kit_ReadMesh(cut, m));
  kit_mesh bad_triangle = Kit_TestMesh(3, 4, 4);
  bad_triangle.triangles[0].vertices[2] = 3;
  EXPECT_FALSE(Kit_ReadMesh(Kit_WriteMesh(bad_triangle), m));
  kit_mesh bad_normal = Kit_TestMesh(3, 4, 4);
  bad_normal.frames[0].poses[0].vertices[1].normal = 162;
  EXPECT_FALSE(Kit_ReadMesh(Kit_WriteMesh(bad_normal), m));
  kit_bytes version = good;
  version[4] = 7;
  EXPECT_FALSE(Kit_ReadMesh(version, m));
}

// The directions need not be unit length: {0,0,-3} and {0,2,0} must map to the same entries as
// their unit forms. Every table entry is checked to be unit length within 1e-5.
TEST(MeshNormals, NearestEntryOfTheTable) {
  struct {
    std::array<float, 3> direction;
    int index;
  } cases[] = {{{0, 0, 1}, 5},    {{1, 0, 0}, 52},  {{-1, 0, 0}, 143},
               {{0, -1, 0}, 104}, {{0, 0, -3}, 84}, {{0, 2, 0}, 32}};
  for (const auto& c : cases) EXPECT_EQ(Kit_NearestMeshNormal(c.direction), c.index);
  for (const auto& n : Kit_MeshNormals()) EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-5);
}

// Packing rounds each coordinate to a step of that axis's scale. Unpacking must therefore come
// back within half a step (plus float slack) of the input for every pose and vertex, and the pose
// names must carry over to the frames.
TEST(MeshShapes, PackWithinHalfAStep) {
  kit_mesh_shape shape;
  shape.poses = {{{-10, 0, 0}, {30, 5, 2}, {0, -5, 40}}, {{-12, 0, 0}, {30, 6, 2}, {1, -5, 44}}};
  shape.pose_names = {"a", "b"};
  shape.triangles = {{1, {0, 1, 2}}};
  shape.st = {{0, 0, 0}, {0, 3, 0}, {0, 0, 3}};
  kit_mesh m = Kit_PackMeshShape(shape, 4, 4);
  ASSERT_EQ(m.frames.size(), 2u);
  for (std::size_t p = 0; p < 2; p++)
    for (std::size_t v = 0; v < 3; v++) {
      auto q = Kit_MeshVertexPosition(m, m.frames[p].poses[0].vertices[v]);
      for (int a = 0; a < 3; a++)
        EXPECT_NEAR(q[static_cast<std::size_t>(a)], shape.poses[p][v][static_cast<std::size_t>(a)],
                    m.scale[static_cast<std::size_t>(a)] / 2 + 1e-4);
    }
  EXPECT_EQ(m.frames[1].poses[0].name, "b");
}

// The sample game's meshes: within the loader's limits, groups with rising
// intervals, and every triangle clockwise seen from outside (the side its vertex
// normals face), which is the side the rasterizer draws.
TEST(SampleMeshes, AreWellFormed) {
  struct {
    const char* name;
    kit_mesh mesh;
    int frames, skins;
  } cases[] = {
      {KIT_MODEL_PLAYER, Kit_PlayerMesh(), 3, 1},
      {KIT_MODEL_VIEW_WEAPON, Kit_ViewWeaponMesh(), 2, 1},
      {KIT_MODEL_BOLT, Kit_BeamMesh(2, 10), 1, 1},
      {KIT_MODEL_BEAM, Kit_BeamMesh(6, 8), 1, 1},
  };
  // Each mesh is written and read back first, so the checks below see what the reader produces.
  // The bounds on skin width (a multiple of 4), skin height (at most 480) and coordinate count (1
  // to 2000) are the loader's limits.
  for (auto& c : cases) {
    kit_mesh m;
    std::string error;
    ASSERT_TRUE(Kit_ReadMesh(Kit_WriteMesh(c.mesh), m, &error)) << c.name << ": " << error;
    EXPECT_EQ(static_cast<int>(m.frames.size()), c.frames) << c.name;
    EXPECT_EQ(static_cast<int>(m.skins.size()), c.skins) << c.name;
    EXPECT_EQ(m.skin_width % 4, 0) << c.name;
    EXPECT_LE(m.skin_height, 480) << c.name;
    EXPECT_GE(m.st.size(), 1u);
    EXPECT_LE(m.st.size(), 2000u);
    for (const kit_mesh_st& st : m.st) {
      EXPECT_GE(st.s, 0);
      EXPECT_LT(st.s, m.skin_width) << c.name;
      EXPECT_GE(st.t, 0);
      EXPECT_LT(st.t, m.skin_height) << c.name;
    }
    // Intervals must rise strictly, starting above zero, in every skin group and frame group.
    for (const kit_mesh_skin& s : m.skins) {
      float last = 0;
      for (float i : s.intervals) {
        EXPECT_GT(i, last) << c.name;
        last = i;
      }
    }
    for (const kit_mesh_frame& f : m.frames) {
      float last = 0;
      for (float i : f.intervals) {
        EXPECT_GT(i, last) << c.name;
        last = i;
      }
      for (const kit_mesh_pose& pose : f.poses) {
        // a = p2−p0 and b = p1−p0, so a×b points toward a viewer who sees p0, p1, p2 clockwise.
        // The normal of the triangle's first corner stands in for the outside of the face, and a
        // positive dot product means the triangle winds clockwise seen from that side.
        for (const kit_mesh_triangle& t : m.triangles) {
          std::array<float, 3> p[3];
          for (int k = 0; k < 3; k++)
            p[k] = Kit_MeshVertexPosition(m, pose.vertices[static_cast<std::size_t>(t.vertices[k])]);
          std::array<float, 3> a = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
          std::array<float, 3> b = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
          std::array<float, 3> outward = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                          a[0] * b[1] - a[1] * b[0]};
          const auto& n = Kit_MeshNormals()[pose.vertices[static_cast<std::size_t>(t.vertices[0])].normal];
          EXPECT_GT(outward[0] * n[0] + outward[1] * n[1] + outward[2] * n[2], 0)
              << c.name << " " << pose.name;
        }
      }
    }
  }
  // The player's second frame is a group of four poses whose last pose is named run4.
  kit_mesh player = Kit_PlayerMesh();
  ASSERT_TRUE(player.frames[1].group);
  EXPECT_EQ(player.frames[1].poses.size(), 4u);
  EXPECT_EQ(player.frames[1].poses.back().name, "run4");
  // The player stands on the ground of hull 1's box: feet at -24, head at 32.
  float lowest = 1e9f, highest = -1e9f;
  for (const kit_mesh_vertex& v : player.frames[0].poses[0].vertices) {
    lowest = std::min(lowest, Kit_MeshVertexPosition(player, v)[2]);
    highest = std::max(highest, Kit_MeshVertexPosition(player, v)[2]);
  }
  EXPECT_NEAR(lowest, -24, 0.2);
  EXPECT_NEAR(highest, 33, 1.2);
  EXPECT_TRUE(Kit_ViewWeaponMesh().skins[0].group);
}

}  // namespace
