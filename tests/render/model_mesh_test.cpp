// The animated mesh loader: its limits, the layout of the cache entry, files on
// either side of the stack buffer, and reloading after eviction.
#include "render/model_mesh.h"

#include <cstring>
#include <filesystem>
#include <functional>

#include "core/cache.h"
#include "core/hunk.h"
#include "render/model.h"
#include "tests/support/fatal.h"
#include "tests/support/models_support.h"

namespace {

// Serializes the described mesh, writes it into the game and loads it by name.
model* LoadMesh(const std::string& game, const TestMesh& mesh, const char* name = "progs/m.mdl") {
  TestModels_WriteFile(game, name, TestModels_MeshBytes(mesh));
  return Mod_FindAndLoad(name, 1);
}

// One edit of the default mesh with its expected result; an empty message means the mesh must
// load.
struct limit_case {
  const char* title;
  std::function<void(TestMesh&)> change;
  std::string message;  // empty: loads
};

TEST(MeshLoader, LimitsAndEveryFatalCheck) {
  // Only the newer range checks carry this prefix; the older messages are matched whole, trailing
  // newline included.
  const std::string bad = "Bad model file progs/m.mdl: ";
  const limit_case cases[] = {
      {"2000 vertices", [](TestMesh& m) { m.vertex_count = 2000; }, ""},
      {"2001 vertices", [](TestMesh& m) { m.vertex_count = 2001; },
       "model progs/m.mdl has too many vertices"},
      {"no vertices", [](TestMesh& m) { m.vertex_count = 0; }, "model progs/m.mdl has no vertices"},
      {"480 skin rows", [](TestMesh& m) { m.skin_height = 480; }, ""},
      {"481 skin rows", [](TestMesh& m) { m.skin_height = 481; },
       "model progs/m.mdl has a skin taller than 480"},
      {"skin width 6", [](TestMesh& m) { m.skinwidth = 6; },
       "Mod_LoadAliasModel: skinwidth not multiple of 4"},
      {"no skins", [](TestMesh& m) { m.skins.clear(); }, "Mod_LoadAliasModel: Invalid # of skins: 0\n"},
      {"no frames", [](TestMesh& m) { m.frames.clear(); }, "Mod_LoadAliasModel: Invalid # of frames: 0\n"},
      {"no triangles", [](TestMesh& m) { m.triangle_count = 0; }, "model progs/m.mdl has no triangles"},
      {"skin interval of 0",
       [](TestMesh& m) {
         m.skins[0].intervals = {0.1f, 0.0f};
       },
       "Mod_LoadAliasSkinGroup: interval<=0"},
      {"frame interval of 0", [](TestMesh& m) { m.frames[0].intervals = {0.0f}; },
       "Mod_LoadAliasGroup: interval<=0"},
      {"version 5", [](TestMesh& m) { m.version = 5; },
       "progs/m.mdl has wrong version number (5 should be 6)"},
      // Numbers checked against the file and the arrays they index.
      {"light normal 161", [](TestMesh& m) { m.frames[0].light_normal = 161; }, ""},
      {"light normal 162", [](TestMesh& m) { m.frames[0].light_normal = 162; },
       bad + "frame frame has light-normal index 162"},
      {"triangle vertex past the vertices", [](TestMesh& m) { m.triangle_vertex = 3; },
       bad + "triangle 0 names vertex 3 of 3"},
      {"s at the skin's edge", [](TestMesh& m) { m.s = 8; }, ""},
      {"s past the skin", [](TestMesh& m) { m.s = 9; },
       bad + "vertex 0 has texture coordinates (9, 2) outside its 8x8 skin"},
      {"negative t", [](TestMesh& m) { m.t = -1; },
       bad + "vertex 0 has texture coordinates (1, -1) outside its 8x8 skin"},
      {"seam vertex in the front half",
       [](TestMesh& m) {
         m.on_seam = MESH_ON_SEAM;
         m.s = 4;
       },
       ""},
      {"seam vertex past the front half",
       [](TestMesh& m) {
         m.on_seam = MESH_ON_SEAM;
         m.s = 5;
       },
       bad + "vertex 0 has texture coordinates (5, 2) outside its 8x8 skin"},
      {"seam flag not 0x20", [](TestMesh& m) { m.on_seam = 1; }, bad + "vertex 0 has seam flag 1"},
      {"negative skin width", [](TestMesh& m) { m.skinwidth = -8; }, bad + "a skin of -8x8"},
  };
  // Each limit is tried at its edge and one past it: 2000/2001 vertices, 480/481 skin rows, light
  // normal 161/162, s 8/9 on the 8-wide skin. A seam vertex must lie in the front half, so s 4
  // loads and 5 is refused.
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.title);
    TestMesh mesh;
    c.change(mesh);
    if (c.message.empty()) {
      // The success path runs in its own process and exits 0 only when the model is a mesh whose
      // cache entry is present; any other outcome exits 3.
      EXPECT_EXIT(
          {
            KELVO_TO_STDERR();
            model* m = LoadMesh(TestModels_Start(), mesh);
            std::exit(m->kind == MODEL_MESH && Cache_Lookup(&m->cache) ? 0 : 3);
          },
          ::testing::ExitedWithCode(0), ::testing::_);
    } else {
      EXPECT_SYS_ERROR(LoadMesh(TestModels_Start(), mesh), c.message);
    }
  }
}

// Counts far beyond what the file holds are refused before anything is sized.
TEST(MeshLoader, CountsBeyondTheFileAreRefused) {
  // The huge count goes only into the header field, so the file size in the message is the
  // serialized size: 0x10000000 (268435456) triangles in one pass, frames in the other.
  for (int which = 0; which < 2; which++) {
    TestMesh mesh;
    (which ? mesh.header_frame_count : mesh.header_triangle_count) = 0x10000000;
    const std::string size = std::to_string(TestModels_MeshBytes(mesh).size());
    EXPECT_SYS_ERROR(LoadMesh(TestModels_Start(), mesh),
                     "Bad model file progs/m.mdl: its counts do not fit its " + size + " bytes");
  }
}

TEST(MeshLoader, TruncatedFilesAreRefused) {
  TestMesh mesh;
  const std::string bytes = TestModels_MeshBytes(mesh);
  // The cuts land inside the header, early in the body, one byte short and 30 bytes short. Each
  // must exit with code 1 and the loader's prefix.
  for (std::size_t cut : {std::size_t{6}, std::size_t{80}, bytes.size() - 1, bytes.size() - 30}) {
    SCOPED_TRACE(cut);
    EXPECT_EXIT(
        {
          KELVO_TO_STDERR();
          const std::string game = TestModels_Start();
          TestModels_WriteFile(game, "progs/m.mdl", bytes.substr(0, cut));
          Mod_FindAndLoad("progs/m.mdl", 1);
        },
        ::testing::ExitedWithCode(1), ::testing::HasSubstr("Sys_Error: Bad model file progs/m.mdl: "));
  }
}

TEST(MeshLoader, BuildsOneMovableEntryOfOffsets) {
  const std::string game = TestModels_Start();
  TestMesh mesh;
  mesh.flags = 8;
  mesh.sync_type = 1;
  mesh.on_seam = MESH_ON_SEAM;
  mesh.skins = {TestMeshSkin{{}, 3}, TestMeshSkin{{0.1f, 0.2f, 0.3f}, 20}};
  mesh.frames = {TestMeshFrame{{}, "stand", 5}, TestMeshFrame{{0.5f, 1.0f}, "run", 7}};
  // The load must leave the hunk low mark where it was: the mesh is kept in the cache.
  const int mark = Hunk_GetLowMark();
  model* m = LoadMesh(game, mesh);
  EXPECT_EQ(Hunk_GetLowMark(), mark);

  EXPECT_EQ(m->kind, MODEL_MESH);
  EXPECT_EQ(m->flags, 8);
  EXPECT_EQ(m->sync_type, 1);
  EXPECT_EQ(m->frame_count, 2);
  EXPECT_EQ(m->mins.x, -16);
  EXPECT_EQ(m->maxs.z, 16);

  // Everything inside the entry is found through offsets from the header, via Mesh_At.
  mesh_header* h = static_cast<mesh_header*>(Mod_Extradata(m));
  ASSERT_NE(h, nullptr);
  const mesh_info* info = Mesh_At<mesh_info>(h, h->model_offset);
  // The model info follows the header and one frame description per frame.
  EXPECT_EQ(h->model_offset, static_cast<int>(sizeof(mesh_header) + 2 * sizeof(mesh_frame_desc)));
  EXPECT_EQ(info->skin_count, 2);
  EXPECT_EQ(info->skinwidth, 8);
  EXPECT_EQ(info->vertex_count, 3);
  EXPECT_EQ(info->frame_count, 2);
  EXPECT_EQ(info->scale.y, 1);
  EXPECT_FLOAT_EQ(info->size, 2);
  EXPECT_EQ(info->flags, 0);

  const mesh_st_vertex* st = Mesh_At<mesh_st_vertex>(h, h->st_offset);
  EXPECT_EQ(st[2].on_seam, MESH_ON_SEAM);
  // Texture coordinates are stored shifted left 16 bits: s 1 becomes 65536.
  EXPECT_EQ(st[2].s, 1 << 16);
  EXPECT_EQ(st[2].t, 2 << 16);
  const mesh_triangle* tri = Mesh_At<mesh_triangle>(h, h->triangles_offset);
  EXPECT_EQ(tri[0].faces_front, 1);
  EXPECT_EQ(tri[0].vertex_numbers[2], 2);

  mesh_skin_desc* skins = Mesh_At<mesh_skin_desc>(h, h->skins_offset);
  EXPECT_EQ(skins[0].type, 0);
  // Byte 63 is the last pixel of the 8×8 single skin, filled with 3.
  EXPECT_EQ(Mesh_At<byte>(h, skins[0].skin_offset)[63], 3);
  mesh_skin_group* group = Mesh_At<mesh_skin_group>(h, skins[1].skin_offset);
  ASSERT_EQ(group->count, 3);
  EXPECT_FLOAT_EQ(Mesh_At<float>(h, group->intervals_offset)[2], 0.3f);
  // The group's member 2 is expected to start with 22.
  EXPECT_EQ(Mesh_At<byte>(h, Mesh_GroupSkins(group)[2].skin_offset)[0], 22);

  mesh_frame_desc* frames = Mesh_Frames(h);
  EXPECT_EQ(frames[0].type, 0);
  EXPECT_STREQ(frames[0].name, "stand");
  EXPECT_EQ(frames[0].bbox_max.v[2], 3);
  EXPECT_EQ(frames[0].bbox_max.light_normal_index, 0);
  const mesh_packed_vertex* v = Mesh_At<mesh_packed_vertex>(h, frames[0].frame_offset);
  EXPECT_EQ(v[2].v[0], 2);
  EXPECT_EQ(v[2].light_normal_index, 5);
  EXPECT_NE(frames[1].type, 0);
  // A frame group takes its name and bounding box from its last member.
  EXPECT_STREQ(frames[1].name, "run1");  // the group's last member
  EXPECT_EQ(frames[1].bbox_max.v[0], 9);
  mesh_frame_group* fg = Mesh_At<mesh_frame_group>(h, frames[1].frame_offset);
  ASSERT_EQ(fg->count, 2);
  EXPECT_FLOAT_EQ(Mesh_At<float>(h, fg->intervals_offset)[1], 1.0f);
  EXPECT_EQ(Mesh_At<mesh_packed_vertex>(h, Mesh_GroupFrames(fg)[1].frame_offset)[0].light_normal_index, 7);
}

// Files of up to 1023 bytes are read on the stack, larger ones into the temporary
// block; both load alike (the tail past the mesh is never read).
TEST(MeshLoader, FilesEitherSideOfTheStackBuffer) {
  const std::string game = TestModels_Start();
  const std::string bytes = TestModels_MeshBytes(TestMesh{});
  // The bare mesh must fit the stack buffer so that padding alone moves it across.
  ASSERT_LT(bytes.size(), 1023u);
  for (std::size_t size : {std::size_t{1023}, std::size_t{1024}, std::size_t{5000}}) {
    SCOPED_TRACE(size);
    std::string padded = bytes;
    // The 0x5a tail is never read, so all three sizes must give the same mesh. The hunk mark must
    // not move even when the file is read into the temporary block.
    padded.resize(size, '\x5a');
    const std::string name = "progs/m" + std::to_string(size) + ".mdl";
    TestModels_WriteFile(game, name, padded);
    const int mark = Hunk_GetLowMark();
    model* m = Mod_FindAndLoad(name.c_str(), 1);
    EXPECT_EQ(Hunk_GetLowMark(), mark);
    mesh_header* h = static_cast<mesh_header*>(Mod_Extradata(m));
    EXPECT_EQ(Mesh_At<mesh_info>(h, h->model_offset)->vertex_count, 3);
    EXPECT_STREQ(Mesh_Frames(h)[0].name, "frame");
  }
  TestMesh big;
  // A 32×32 skin alone is 1024 bytes, forcing the larger path. Byte 1023 is its last pixel.
  big.skinwidth = 32;
  big.skin_height = 32;
  ASSERT_GT(TestModels_MeshBytes(big).size(), 1023u);
  model* m = LoadMesh(game, big, "progs/big.mdl");
  mesh_header* h = static_cast<mesh_header*>(Mod_Extradata(m));
  EXPECT_EQ(Mesh_At<byte>(h, Mesh_At<mesh_skin_desc>(h, h->skins_offset)[0].skin_offset)[1023], 3);
}

TEST(MeshLoader, AnEvictedMeshReloadsWhenAskedFor) {
  const std::string game = TestModels_Start();
  model* m = LoadMesh(game, TestMesh{});
  ASSERT_NE(Cache_Lookup(&m->cache), nullptr);
  // Flushing the cache evicts the entry and clears the model's cache pointer.
  Cache_Flush_f();
  EXPECT_EQ(m->cache.data, nullptr);

  TestMesh changed;
  changed.flags = 4;
  // The file is rewritten before the reload, so flags 4 shows the data was read again from disk
  // rather than kept.
  TestModels_WriteFile(game, "progs/m.mdl", TestModels_MeshBytes(changed));
  mesh_header* h = static_cast<mesh_header*>(Mod_Extradata(m));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(m->flags, 4);
  EXPECT_EQ(m->load_state, MODEL_LOADED);

  // Kept by name: the entry becomes the most recently used; nothing is read.
  Mod_KeepByName("progs/m.mdl");
  EXPECT_EQ(Cache_Lookup(&m->cache), h);

  Cache_Flush_f();
  // Once flushed and with the file gone, asking for the data again is fatal.
  std::filesystem::remove(game + "/progs/m.mdl");
  EXPECT_SYS_ERROR(Mod_Extradata(m), "Mod_NumForName: progs/m.mdl not found");
}

}  // namespace
