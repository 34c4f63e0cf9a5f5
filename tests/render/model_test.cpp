// The model table: lookup and the full-table reuse rule, the level-change release,
// leaves and visibility rows.
#include "render/model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/cache.h"
#include "core/hunk.h"
#include "render/model_sprite.h"
#include "tests/support/fatal.h"
#include "tests/support/models_support.h"

namespace {

// Lookup compares names case-sensitively, so "maps/A.bsp" takes a second slot. A name is only
// recorded here, not loaded. A 63-character name fits, 64 is fatal, and an empty name counts as
// null.
TEST(ModelTable, NamesFindTheirSlotExactly) {
  TestModels_Start();
  model* a = Mod_ForName("maps/a.bsp");
  EXPECT_EQ(a, Mod_ForName("maps/a.bsp"));
  EXPECT_NE(a, Mod_ForName("maps/A.bsp"));
  EXPECT_EQ(a->load_state, MODEL_NEEDS_LOADING);
  // Two slots: the two spellings, since the longer names are only tried after this check.
  EXPECT_EQ(mod_numknown, 2);
  const std::string longest(63, 'x');
  EXPECT_STREQ(Mod_ForName(longest.c_str())->name, longest.c_str());
  EXPECT_SYS_ERROR(Mod_ForName(std::string(64, 'x').c_str()),
                   "Mod_ForName: name too long: " + std::string(64, 'x'));
  EXPECT_SYS_ERROR(Mod_ForName(""), "Mod_ForName: NULL name");
}

// Which slot a full table gives a new name.
struct reuse_case {
  const char* title;
  std::vector<int> unreferenced;  // slots set to state 2
  // Each mesh also gets a cache block, so the test can see whether reuse keeps that block.
  std::vector<int> meshes;        // of those, the meshes (others are sprites)
  // A fatal error ends the child process with code 1.
  int expected;                   // -1: fatal
};

// From the cases: a full table gives the new name the last unreferenced slot that is not a mesh.
// If every unreferenced slot is a mesh, it takes the first one. With none unreferenced, the call
// is fatal. For example, {10, 100, 200} with meshes at 10 and 200 gives 100, and meshes only at
// {10, 200} give 10.
TEST(ModelTable, FullTableReusesTheLastUnreferencedNonMeshElseTheFirst) {
  const reuse_case cases[] = {
      {"every slot referenced", {}, {}, -1},
      {"one sprite among meshes", {10, 100, 200}, {10, 200}, 100},
      {"two sprites after a mesh", {5, 50, 100}, {100}, 50},
      {"only meshes", {10, 200}, {10, 200}, 10},
      {"a sprite first, meshes after", {3, 7}, {7}, 3},
  };
  for (const reuse_case& c : cases) {
    SCOPED_TRACE(c.title);
    // Each case runs in a child process because the fatal path exits. The child exits 0 only when
    // the slot, the full count and the new name all match.
    EXPECT_EXIT(
        {
          TestModels_Start();
          for (int i = 0; i < MAX_MOD_KNOWN; i++) {
            // Every slot starts loaded and of sprite kind, so only the slots the case lists are
            // candidates for reuse.
            model* m = Mod_ForName(("m" + std::to_string(i)).c_str());
            m->load_state = MODEL_LOADED;
            m->kind = MODEL_SPRITE;
          }
          for (int i : c.unreferenced) model_table[i].load_state = MODEL_UNREFERENCED;
          for (int i : c.meshes) {
            model_table[i].kind = MODEL_MESH;
            // The allocation is 64 bytes tagged "mesh". A reused mesh slot must not keep it, which
            // the "cache kept" matcher checks after stdout is sent to stderr.
            Cache_Alloc(&model_table[i].cache, 64, "mesh");
          }
          std::fflush(stdout);
          ::dup2(2, 1);
          model* m = Mod_ForName("new");
          const int slot = static_cast<int>(m - model_table);
          std::printf("slot %i state %i\n", slot, m->load_state);
          if (m->kind == MODEL_MESH && m->cache.data) std::printf("cache kept\n");
          std::fflush(stdout);
          std::exit(slot == c.expected && mod_numknown == MAX_MOD_KNOWN && std::string(m->name) == "new" ? 0
                                                                                                         : 3);
        },
        ::testing::ExitedWithCode(c.expected < 0 ? 1 : 0),
        ::testing::Not(::testing::HasSubstr("cache kept")));
  }
  // With every slot still loaded, one more name is fatal and prints the count check.
  EXPECT_EXIT(
      {
        KELVO_TO_STDERR();
        TestModels_Start();
        for (int i = 0; i < MAX_MOD_KNOWN; i++)
          Mod_ForName(("m" + std::to_string(i)).c_str())->load_state = MODEL_LOADED;
        Mod_ForName("one more");
      },
      ::testing::ExitedWithCode(1), ::testing::HasSubstr("Sys_Error: mod_numknown == MAX_MOD_KNOWN\n"));
}

// Released slots stay unreferenced but keep their names. While the table has room, a new name
// takes the next free slot instead of reusing one.
TEST(ModelTable, UnreferencedSlotsAreNotReusedWhileTheTableHasRoom) {
  TestModels_Start();
  model* old = Mod_ForName("old");
  Mod_ReleaseAll();
  model* fresh = Mod_ForName("fresh");
  EXPECT_EQ(fresh, old + 1);
  EXPECT_STREQ(old->name, "old");
}

TEST(ModelTable, ReleaseKeepsSurvivingMeshesAndReadsWorldsAndSpritesAgain) {
  const std::string game = TestModels_Start();
  TestWorld world = TestModels_Room();
  TestModels_WriteFile(game, "maps/room.bsp", TestModels_WorldBytes(world));
  TestModels_WriteFile(game, "progs/m.mdl", TestModels_MeshBytes(TestMesh{}));
  TestModels_WriteFile(game, "sprites/s.spr", TestModels_SpriteBytes(TestSprite{}));

  // The mark is taken before any load, so freeing to it after the release also drops whatever the
  // three loads put on the low hunk.
  const int mark = Hunk_GetLowMark();
  model* map = Mod_FindAndLoad("maps/room.bsp", 1);
  model* mesh = Mod_FindAndLoad("progs/m.mdl", 1);
  model* sprite = Mod_FindAndLoad("sprites/s.spr", 1);
  ASSERT_TRUE(map && mesh && sprite);
  // The mesh's cache pointer is saved so the mesh can be shown to come back with the same data.
  void* mesh_data = mesh->cache.data;
  EXPECT_STREQ(map->entity_text, world.entities.c_str());

  Mod_ReleaseAll();
  Hunk_FreeToLowMark(mark);
  for (model* m : {map, mesh, sprite}) EXPECT_EQ(m->load_state, MODEL_UNREFERENCED);
  EXPECT_EQ(sprite->cache.data, nullptr);

  // The mesh file is gone: the mesh can only come back from the cache. The world
  // and sprite files change: they must be read again.
  std::filesystem::remove(game + "/progs/m.mdl");
  // The entity text carries its terminating zero, since the entity_text check compares C strings.
  world.entities = std::string("{\n\"message\" \"second\"\n}\n") + '\0';
  TestModels_WriteFile(game, "maps/room.bsp", TestModels_WorldBytes(world));
  TestSprite bigger;
  bigger.max_width = 10;
  TestModels_WriteFile(game, "sprites/s.spr", TestModels_SpriteBytes(bigger));

  // The mesh file was removed, so this can only succeed through the cache entry, which
  // Cache_Lookup confirms is unchanged.
  EXPECT_EQ(Mod_FindAndLoad("progs/m.mdl", 1), mesh);
  EXPECT_EQ(mesh->load_state, MODEL_LOADED);
  EXPECT_EQ(Cache_Lookup(&mesh->cache), mesh_data);
  EXPECT_EQ(Mod_FindAndLoad("maps/room.bsp", 1), map);
  EXPECT_STREQ(map->entity_text, world.entities.c_str());
  EXPECT_EQ(Mod_FindAndLoad("sprites/s.spr", 1), sprite);
  ASSERT_NE(sprite->cache.data, nullptr);
  EXPECT_EQ(static_cast<sprite_header*>(sprite->cache.data)->max_width, 10);
}

// The second argument chooses between returning null and stopping with a fatal error when the file
// is absent.
TEST(ModelTable, MissingFileGivesNullOrIsFatal) {
  TestModels_Start();
  EXPECT_EQ(Mod_FindAndLoad("maps/none.bsp", 0), nullptr);
  EXPECT_SYS_ERROR(Mod_FindAndLoad("maps/none.bsp", 1), "Mod_NumForName: maps/none.bsp not found");
}

// A named but never loaded slot is listed with "(!P)". After a release, every slot, loaded or not,
// shows "(!R)".
TEST(ModelTable, CacheListMarksUnreferencedAndUnloadedSlots) {
  const std::string game = TestModels_Start();
  TestModels_WriteFile(game, "maps/room.bsp", TestModels_WorldBytes(TestModels_Room()));
  Mod_FindAndLoad("maps/room.bsp", 1);
  Mod_ForName("progs/later.mdl");
  testing::internal::CaptureStdout();
  Mod_CacheList_f();
  std::string listing = testing::internal::GetCapturedStdout();
  EXPECT_THAT(listing, ::testing::StartsWith("Cached models:\n"));
  EXPECT_THAT(listing, ::testing::HasSubstr(" : maps/room.bsp\n"));
  EXPECT_THAT(listing, ::testing::HasSubstr(" : progs/later.mdl (!P)\n"));
  Mod_ReleaseAll();
  testing::internal::CaptureStdout();
  Mod_CacheList_f();
  listing = testing::internal::GetCapturedStdout();
  EXPECT_THAT(listing, ::testing::HasSubstr(" : maps/room.bsp (!R)\n"));
  EXPECT_THAT(listing, ::testing::HasSubstr(" : progs/later.mdl (!R)\n"));
}

// ---------------------------------------------------------------------------
// Leaves and visibility

TEST(ModelVisibility, RowsExpandRunsOfZerosAndLeavesWithoutRowsSeeEverything) {
  // Only the model table is started; this test reads no files.
  Mod_Startup();
  bsp_leaf leaves[3] = {};
  model m{};
  m.leaves = leaves;
  m.leaf_count = 40;  // five-byte rows
  // Expansion: 0x81 is copied, then the 0x00 with count 3 becomes three zeros, then 0x42 is
  // copied. That fills the five-byte row, so 0x77 is never read.
  const byte row[] = {0x81, 0x00, 0x03, 0x42, 0x77};
  leaves[1].visibility = const_cast<byte*>(row);
  leaves[2].visibility = nullptr;

  // The 0x11 fill shows which bytes a call writes, since the row is shared scratch space.
  std::memset(model_visibility_row, 0x11, sizeof model_visibility_row);
  byte* out = Mod_LeafVisibility(&leaves[1], &m);
  EXPECT_EQ(out, model_visibility_row);
  EXPECT_THAT(std::vector<byte>(out, out + 6), ::testing::ElementsAre(0x81, 0, 0, 0, 0x42, 0x11));

  std::memset(model_visibility_row, 0x11, sizeof model_visibility_row);
  // A leaf without a row gets 0xff for just the row's five bytes; the sixth keeps the fill.
  out = Mod_LeafVisibility(&leaves[2], &m);
  EXPECT_THAT(std::vector<byte>(out, out + 6), ::testing::ElementsAre(0xff, 0xff, 0xff, 0xff, 0xff, 0x11));

  // Leaf 0 returns the separate all-visible row, the full MODEL_VISIBILITY_ROW of 0xff, not the
  // scratch row.
  out = Mod_LeafVisibility(&leaves[0], &m);
  EXPECT_EQ(out, model_all_visible_row);
  EXPECT_EQ(std::count(out, out + MODEL_VISIBILITY_ROW, 0xff), MODEL_VISIBILITY_ROW);

  // A run that overshoots the row stops there: the byte after it is not read.
  m.leaf_count = 16;
  // Sixteen leaves make a two-byte row, yet all five zeros of the run are written. The loop then
  // stops, so the 0xff never lands.
  const byte overshoot[] = {0x00, 0x05, 0xff};
  std::memset(model_visibility_row, 0x11, sizeof model_visibility_row);
  out = Mod_ExpandVisibility(overshoot, &m);
  EXPECT_THAT(std::vector<byte>(out, out + 6), ::testing::ElementsAre(0, 0, 0, 0, 0, 0x11));

  // A run that would pass the 1024-byte row is cut at its end.
  m.leaf_count = 8 * MODEL_VISIBILITY_ROW;
  std::vector<byte> long_runs;
  for (int i = 0; i < 5; i++) long_runs.insert(long_runs.end(), {0x00, 0xff});
  // Five runs of 255 zeros would be 1275 bytes. The row is 1024, so writing stops at its end and
  // every byte is zero.
  out = Mod_ExpandVisibility(long_runs.data(), &m);
  EXPECT_EQ(std::count(out, out + MODEL_VISIBILITY_ROW, 0), MODEL_VISIBILITY_ROW);
}

TEST(ModelVisibility, PointsFindTheirLeaf) {
  const std::string game = TestModels_Start();
  TestModels_WriteFile(game, "maps/room.bsp", TestModels_WorldBytes(TestModels_Room()));
  model* map = Mod_FindAndLoad("maps/room.bsp", 1);
  struct point_case {
    vector3 point;
    int leaf;
  };
  // Points in the room fall in leaf 1, and points outside it in leaf 0. A point lying on a plane
  // follows child 1, whichever side that is.
  const point_case cases[] = {
      {{0, 0, 64}, 1},   {{100, 0, 64}, 0}, {{0, 0, -1}, 0},
      {{0, 0, 127}, 1},  {{64, 0, 64}, 1},  // on the plane x = 64: child 1, the room side
      {{-64, 0, 64}, 0},                    // on the plane x = -64: child 1, the wall side
      {{0, 0, 0}, 0},                       // on the floor's plane: child 1, below
  };
  for (const point_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y << " " << c.point.z);
    EXPECT_EQ(Mod_PointInLeaf(c.point, map), map->leaves + c.leaf);
  }
  EXPECT_EQ(Mod_LeafVisibility(map->leaves + 1, map)[0], 0x01);
  // A value-initialized model and a null pointer both stop with the same message.
  model empty{};
  EXPECT_SYS_ERROR(Mod_PointInLeaf({0, 0, 0}, &empty), "Mod_PointInLeaf: bad model");
  EXPECT_SYS_ERROR(Mod_PointInLeaf({0, 0, 0}, nullptr), "Mod_PointInLeaf: bad model");
}

}  // namespace
