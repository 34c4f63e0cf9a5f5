// The brush world loader: every fatal check as a one-fault variant of a one-room
// world, the records the loader builds, and the submodel slots.
#include "render/model_brush.h"

#include <cstring>
#include <functional>

#include "core/hunk.h"
#include "render/default_texture.h"
#include "render/model.h"
#include "render/sky.h"
#include "tests/support/fatal.h"
#include "tests/support/models_support.h"

namespace {

// Writes the bytes as a file of the fresh test game, then loads that name. The default name is the
// one every message in the fault table expects, so tests that keep several worlds pass their own
// name.
model* LoadWorld(const std::string& game, const std::string& bytes, const char* name = "maps/bad.bsp") {
  TestModels_WriteFile(game, name, bytes);
  return Mod_FindAndLoad(name, 1);
}

// Stores the value low byte first over four bytes starting at `at`, so 1000 (0x3E8) becomes E8 03
// 00 00. The caller must keep at + 4 within the string.
void PatchLong(std::string& bytes, std::size_t at, int value) {
  for (int i = 0; i < 4; i++)
    bytes[at + static_cast<std::size_t>(i)] =
        static_cast<char>((static_cast<unsigned>(value) >> (8 * i)) & 0xff);
}

// One fault variant of the room. `change` edits the described world before it is serialized.
// `patch` edits the finished bytes, for offsets that only exist once the file is laid out. Either
// may be empty, and the loop tests each before calling it. `message` is the exact text the fatal
// error must carry.
struct fault_case {
  const char* title;
  std::function<void(TestWorld&)> change;
  std::function<void(std::string&)> patch;  // on the finished bytes, may be empty
  std::string message;
};

// Prefix of the loader's own range checks. The older checks (version, lump size, alignment,
// animation frames, miptex, extents, mark surfaces) print their messages without it.
const std::string kBad = "Bad model file maps/bad.bsp: ";

// Leaf children count down from -1, so -1 names leaf 0, and the -3 in "node child past the leaves"
// names leaf 2 of 2. The "extent over 256" case scales the s axis to 2.5 to push a face past the
// 256-texel limit. The damaged-name cases expect the bytes printed as \xNN and the backslash as
// \x5c.
TEST(BrushLoader, EveryFatalCheckNamesItsFault) {
  // clang-format off
  const fault_case cases[] = {
      // The checks every loader of this format makes.
      {"version", [](TestWorld& w) { w.version = 30; }, {},
       "Mod_LoadBrushModel: maps/bad.bsp has wrong version number (30 should be 29)"},
      {"funny lump size", [](TestWorld& w) { w.lump_tail[LUMP_PLANES] = "x"; }, {},
       "MOD_LoadBmodel: funny lump size in maps/bad.bsp"},
      {"texture width not a multiple of 16", [](TestWorld& w) { w.textures[0].width = 24; }, {},
       "Texture wall is not 16 aligned"},
      {"texture height not a multiple of 16", [](TestWorld& w) { w.textures[0].height = 8; }, {},
       "Texture wall is not 16 aligned"},
      // A damaged name is printed escaped, as archive entry names are.
      {"damaged texture name not a multiple of 16",
       [](TestWorld& w) { w.textures[0] = {"w\x1b\xffl\\", 24, 16}; }, {},
       "Texture w\\x1b\\xffl\\x5c is not 16 aligned"},
      {"damaged animating texture name", [](TestWorld& w) { w.textures = {{"+0\x07"}, {"+2\x07"}}; }, {},
       "Missing frame 1 of +0\\x07"},
      {"damaged turbulent texture name", [](TestWorld& w) { w.textures[0] = {"*\x01", 64, 32}; }, {},
       kBad + "turbulent texture *\\x01 is 64x32, smaller than 64x64"},
      {"gap in an animation chain",
       [](TestWorld& w) { w.textures = {{"+0x"}, {"+2x"}}; }, {}, "Missing frame 1 of +0x"},
      {"gap in an alternate chain",
       [](TestWorld& w) { w.textures = {{"+0y"}, {"+by"}}; }, {}, "Missing frame 0 of +0y"},
      {"bad frame character", [](TestWorld& w) { w.textures = {{"+0z"}, {"+kz"}}; }, {},
       "Bad animating texture +0z"},
      {"texture number past the table", [](TestWorld& w) { w.mappings[1].miptex = 1; }, {},
       "miptex >= loadmodel->numtextures"},
      {"negative texture number", [](TestWorld& w) { w.mappings[1].miptex = -1; }, {},
       "miptex >= loadmodel->numtextures"},
      {"extent over 256", [](TestWorld& w) { w.mappings[0].s[1] = 2.5f; }, {}, "Bad surface extents"},
      {"mark surface past the faces", [](TestWorld& w) { w.mark_surfaces[3] = 6; }, {},
       "Mod_ParseMarksurfaces: bad surface number"},

      // Numbers checked against the file and the arrays they index.
      {"too short", {}, [](std::string& b) { b.resize(50); }, kBad + "50 bytes are too few for a world"},
      {"lump past the file", {}, [](std::string& b) { TestModels_SetLump(b, 3, static_cast<int>(b.size()) - 8, 12); },
       kBad + "lump 3 lies outside the file"},
      {"negative lump length", {}, [](std::string& b) { TestModels_SetLump(b, 8, 124, -4); },
       kBad + "lump 8 lies outside the file"},
      {"edge names a missing vertex", [](TestWorld& w) { w.edges[3][1] = 8; }, {},
       kBad + "edge 3 names vertex 8 of 8"},
      {"surface edge names a missing edge", [](TestWorld& w) { w.surface_edges[2] = -25; }, {},
       kBad + "surface edge 2 names edge -25 of 25"},
      {"texture count past its lump", {},
       [](std::string& b) { PatchLong(b, static_cast<std::size_t>(TestModels_LumpOffset(b, LUMP_TEXTURES)), 1000); },
       kBad + "texture count 1000 does not fit the texture lump"},
      {"texture offset past its lump", {},
       [](std::string& b) { PatchLong(b, static_cast<std::size_t>(TestModels_LumpOffset(b, LUMP_TEXTURES)) + 4, 9999); },
       kBad + "texture 0 lies outside the texture lump"},
      {"texture pixels past its lump", [](TestWorld& w) { w.lump_tail[LUMP_TEXTURES] = std::string(100, '\0'); },
       [](std::string& b) { PatchLong(b, static_cast<std::size_t>(TestModels_LumpOffset(b, LUMP_TEXTURES)) + 8 + 20, 32); },
       kBad + "texture wall runs past the texture lump"},
      // Sides whose product would overflow a 64-bit signed number.
      {"texture of huge sides", {},
       [](std::string& b) {
         // The texture lump here starts with the count and one offset, so the first texture's
         // header begins 8 bytes in. After its 16-byte name, width sits at +16, height at +20 and
         // the four mip offsets at +24 to +36. The "+8 + 20" and "+8 + 36" patches above use this
         // same layout.
         const auto at = static_cast<std::size_t>(TestModels_LumpOffset(b, LUMP_TEXTURES)) + 8;
         // 0xF0000000 read unsigned is 4026531840, and its square is about 1.62e19, past the
         // signed 64-bit maximum of about 9.22e18. The loader must still report an ordinary
         // overrun rather than a wrapped product that fits.
         PatchLong(b, at + 16, static_cast<int32_t>(0xF0000000u));
         PatchLong(b, at + 20, static_cast<int32_t>(0xF0000000u));
       },
       kBad + "texture wall runs past the texture lump"},
      {"mip level past its texture", {},
       [](std::string& b) { PatchLong(b, static_cast<std::size_t>(TestModels_LumpOffset(b, LUMP_TEXTURES)) + 8 + 36, 378); },
       kBad + "mip level 3 of texture wall lies outside it"},
      {"sky texture not 256x128", [](TestWorld& w) { w.textures[0].name = "skyx"; }, {},
       kBad + "sky texture skyx is 16x16, not 256x128"},
      {"turbulent texture under 64x64", [](TestWorld& w) { w.textures[0] = {"*water", 64, 32}; }, {},
       kBad + "turbulent texture *water is 64x32, smaller than 64x64"},
      {"face plane past the planes", [](TestWorld& w) { w.faces[1].plane = 6; }, {}, kBad + "face 1 names plane 6 of 6"},
      {"face mapping past the mappings", [](TestWorld& w) { w.faces[1].mapping = 3; }, {},
       kBad + "face 1 names texture mapping 3 of 3"},
      {"face edges past the surface edges", [](TestWorld& w) { w.faces[5].first_edge = 21; }, {},
       kBad + "face 5 has a bad edge range"},
      {"face of two edges", [](TestWorld& w) { w.faces[5].edge_count = 2; }, {}, kBad + "face 5 has a bad edge range"},
      {"light map past the light lump", [](TestWorld& w) { w.faces[0].light_offset = 1; }, {},
       kBad + "face 0 has its light map outside the light lump"},
      {"light map without a light lump", [](TestWorld& w) { w.lighting.clear(); }, {},
       kBad + "face 0 has its light map outside the light lump"},
      {"leaf with non-negative contents", [](TestWorld& w) { w.leaves[1].contents = 0; }, {},
       kBad + "leaf 1 has contents 0"},
      {"visibility offset past the lump", [](TestWorld& w) { w.leaves[1].visibility_offset = 1; }, {},
       kBad + "leaf 1 has its visibility row outside the visibility lump"},
      {"visibility row running off the lump", [](TestWorld& w) { w.visibility = std::string(1, '\0'); }, {},
       kBad + "leaf 1 has its visibility row outside the visibility lump"},
      {"leaf marks past the mark surfaces", [](TestWorld& w) { w.leaves[1].mark_count = 7; }, {},
       kBad + "leaf 1 lists mark surfaces past the 6 there are"},
      {"node plane past the planes", [](TestWorld& w) { w.nodes[2].plane = 6; }, {}, kBad + "node 2 names plane 6 of 6"},
      {"node child past the nodes", [](TestWorld& w) { w.nodes[0].children[1] = 6; }, {}, kBad + "node 0 names node 6 of 6"},
      {"node child past the leaves", [](TestWorld& w) { w.nodes[5].children[0] = -3; }, {},
       kBad + "node 5 names leaf 2 of 2"},
      {"node named twice", [](TestWorld& w) { w.nodes[5].children[1] = 1; }, {}, kBad + "node 1 is not in a tree"},
      {"root named as a child", [](TestWorld& w) { w.nodes[3].children[1] = 0; }, {}, kBad + "node 0 is not in a tree"},
      {"node faces past the faces", [](TestWorld& w) { w.nodes[4].first_face = 6; }, {},
       kBad + "node 4 lists faces past the 6 there are"},
      {"clip node plane past the planes", [](TestWorld& w) { w.clip_nodes[1].plane = 9; }, {},
       kBad + "clip node 1 names plane 9 of 6"},
      {"clip node child past the clip nodes", [](TestWorld& w) { w.clip_nodes[0].children[1] = 6; }, {},
       kBad + "clip node 0 names clip node 6 of 6"},
      {"clip node naming itself", [](TestWorld& w) { w.clip_nodes[2].children[0] = 2; }, {},
       kBad + "clip node 2 names clip node 2, which leads back to it"},
      {"clip node naming its parent", [](TestWorld& w) { w.clip_nodes[3].children[1] = 2; }, {},
       kBad + "clip node 3 names clip node 2, which leads back to it"},
      {"no submodels", [](TestWorld& w) { w.submodels.clear(); }, {}, kBad + "no submodels"},
      {"submodel head past the nodes", [](TestWorld& w) { w.submodels[0].head_nodes[0] = 6; }, {},
       kBad + "submodel 0 starts at node 6 of 6"},
      {"submodel hull past the clip nodes", [](TestWorld& w) { w.submodels[0].head_nodes[2] = 6; }, {},
       kBad + "submodel 0 starts hull 2 at clip node 6 of 6"},
      {"submodel faces past the faces", [](TestWorld& w) { w.submodels[0].face_count = 7; }, {},
       kBad + "submodel 0 has a bad face range"},
      {"more visible leaves than leaves", [](TestWorld& w) { w.submodels[0].visible_leaves = 2; }, {},
       kBad + "submodel 0 has 2 visible leaves of 1"},
      {"submodel inside a loop of nodes",
       [](TestWorld& w) {
         // Nodes 6 and 7 are appended after the room's six, each naming the other as a child, with
         // leaf 0 (-1) as the other child. The loop is reachable only from the new submodel's
         // head, so the tree check over the room's nodes does not see it.
         w.nodes.push_back({0, {7, -1}, {0, 0, 0}, {0, 0, 0}, 0, 0});
         w.nodes.push_back({0, {6, -1}, {0, 0, 0}, {0, 0, 0}, 0, 0});
         // Submodel 1 starts hull 0 at node 6, inside the loop, and the message names that
         // submodel.
         w.submodels.push_back({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {6, 0, 0, 0}, 0, 0, 0});
       },
       {}, kBad + "submodel 1 starts inside a loop of nodes"},
  };
  // clang-format on
  for (const fault_case& c : cases) {
    // Every case shares the check below, so the title tells which variant failed.
    SCOPED_TRACE(c.title);
    // Each case starts a new game and builds a new room inside the check, so no change or patch
    // leaks into the next case. The change runs before serialization and the patch after it.
    EXPECT_SYS_ERROR(
        {
          const std::string game = TestModels_Start();
          TestWorld world = TestModels_Room();
          if (c.change) c.change(world);
          std::string bytes = TestModels_WorldBytes(world);
          if (c.patch) c.patch(bytes);
          LoadWorld(game, bytes);
        },
        c.message);
  }
}

// A world with many leaves, all open, and the world seeing `visible` of them.
std::string ManyLeaves(int leaves, int visible) {
  // Appended leaves take contents -1, matching the "all open" note above. Leaf 0 stays as the room
  // made it.
  TestWorld w = TestModels_Room();
  w.leaves.resize(static_cast<std::size_t>(leaves), TestWorldLeaf{-1});
  // The world submodel's visible-leaf count is what the loader checks against one visibility row.
  w.submodels[0].visible_leaves = visible;
  // With offset -1, leaf 1 has no row in the visibility lump. The test below expects its lookup to
  // come back as a full row of 0xff, every leaf visible.
  w.leaves[1].visibility_offset = -1;
  return TestModels_WorldBytes(w);
}

// 8192 visible leaves is exactly what one row holds and loads; 8193 is fatal.
TEST(BrushLoader, VisibleLeavesAreLimitedToOneRow) {
  {
    const std::string game = TestModels_Start();
    // 8193 leaves with leaf 0 uncounted gives the 8192 in leaf_count.
    model* map = LoadWorld(game, ManyLeaves(8193, 8192), "maps/many.bsp");
    EXPECT_EQ(map->leaf_count, 8192);
    byte* row = Mod_LeafVisibility(map->leaves + 1, map);
    // Every byte of the returned row must be 0xff.
    EXPECT_EQ(std::count(row, row + MODEL_VISIBILITY_ROW, 0xff), MODEL_VISIBILITY_ROW);
  }
  EXPECT_SYS_ERROR(LoadWorld(TestModels_Start(), ManyLeaves(8194, 8193)),
                   kBad + "8193 visible leaves, more than a visibility row holds (8192)");
}

TEST(BrushLoader, BuildsTheRoomsRecords) {
  const std::string game = TestModels_Start();
  const TestWorld world = TestModels_Room();
  model* map = LoadWorld(game, TestModels_WorldBytes(world), "maps/room.bsp");

  EXPECT_EQ(map->kind, MODEL_BRUSH);
  EXPECT_EQ(map->frame_count, 2);
  // An example of how mark surfaces are resolved: leaf 1's mark_surfaces[4] becomes surfaces + 4.
  EXPECT_EQ(map->leaf_count, 1);  // visible leaves: leaf 0 not counted
  EXPECT_EQ(map->node_count, 6);
  EXPECT_EQ(map->surface_count, 6);
  EXPECT_EQ(map->mins.x, -65);
  EXPECT_EQ(map->maxs.z, 129);
  // The radius is the length of the farthest corner: sqrt(65² + 65² + 129²) = sqrt(25091) ≈ 158.4.
  EXPECT_FLOAT_EQ(map->radius, std::sqrt(65.0f * 65 + 65 * 65 + 129 * 129));
  // The load name is the file name without directory or extension: "maps/room.bsp" gives "room".
  EXPECT_STREQ(model_load_name, "room");

  // Planes and their sign bits.
  EXPECT_EQ(map->planes[1].distance, -64);
  // Plane type and sign bits are derived from the stored normal when the planes are loaded.
  EXPECT_EQ(map->planes[4].type, 2);
  EXPECT_EQ(map->planes[4].signbits, 0);

  // Tree: parents, children, leaves.
  EXPECT_EQ(map->nodes[0].parent, nullptr);
  // Parents are filled by walking down from node 0, so the root alone has none, and leaves get
  // parents too.
  EXPECT_EQ(map->nodes[1].parent, &map->nodes[0]);
  EXPECT_EQ(map->leaves[1].parent, &map->nodes[5]);
  EXPECT_EQ(map->nodes[5].children[0], map->leaves + 1);
  // Leaf 1 owns all six mark surfaces from the start of the array, and each entry has become a
  // pointer into surfaces.
  EXPECT_EQ(map->leaves[1].first_mark_surface, map->mark_surfaces);
  EXPECT_EQ(map->leaves[1].mark_surface_count, 6);
  EXPECT_EQ(map->mark_surfaces[4], map->surfaces + 4);
  // Leaf 0 gets no visibility pointer. Leaf 1's row starts at the beginning of the visibility
  // data.
  EXPECT_EQ(map->leaves[0].visibility, nullptr);
  EXPECT_EQ(map->leaves[1].visibility, map->visibility);

  // Hulls: 0 from the render nodes, 1 and 2 the file's clip nodes with their boxes.
  EXPECT_EQ(map->hulls[0].last_clip_node, 5);
  // In hull 0, children that name leaves become those leaves' contents (solid for leaf 0, empty
  // for leaf 1). Children that name nodes keep their indexes.
  EXPECT_EQ(map->hulls[0].clip_nodes[0].children[0], CONTENTS_SOLID);
  EXPECT_EQ(map->hulls[0].clip_nodes[0].children[1], 1);
  EXPECT_EQ(map->hulls[0].clip_nodes[5].children[0], CONTENTS_EMPTY);
  // Hulls 1 and 2 walk the same clip nodes from the file and differ only in the boxes checked
  // below.
  EXPECT_EQ(map->hulls[1].clip_nodes, map->clip_nodes);
  EXPECT_EQ(map->hulls[2].clip_nodes, map->clip_nodes);
  EXPECT_EQ(map->hulls[1].clip_mins.z, -24);
  EXPECT_EQ(map->hulls[1].clip_maxs.z, 32);
  EXPECT_EQ(map->hulls[2].clip_mins.x, -32);
  EXPECT_EQ(map->hulls[2].clip_maxs.z, 64);
  // Hull 3 gets no clip nodes, yet the test expects its last_clip_node to be 5.
  EXPECT_EQ(map->hulls[3].clip_nodes, nullptr);
  EXPECT_EQ(map->hulls[3].last_clip_node, 5);

  // Faces: sides, extents, light samples, textures.
  const surface* wall = &map->surfaces[0];
  // Face 0 lies on the back side of its plane and is flagged for it; face 1 is not.
  EXPECT_EQ(wall->flags, SURF_PLANEBACK);
  EXPECT_EQ(map->surfaces[1].flags, 0);
  // Extents are measured in texels along each mapping axis. The "extent over 256" case shows that
  // a non-special face past 256 is fatal.
  EXPECT_EQ(wall->texture_mins[0], -64);
  EXPECT_EQ(wall->texture_mins[1], -128);
  EXPECT_EQ(wall->extents[0], 128);
  EXPECT_EQ(wall->extents[1], 128);
  // A light offset of 0 points the samples at the start of the light data. Face 1 ends up with
  // none.
  EXPECT_EQ(wall->samples, map->light_data);
  EXPECT_EQ(map->surfaces[1].samples, nullptr);
  // See the mip bias test for how lengths map to biases.
  EXPECT_EQ(wall->mapping->mip_bias, 1);
  ASSERT_EQ(map->numtextures, 1);
  EXPECT_STREQ(wall->mapping->texture->name, "wall");
  // Mip offsets are counted from the texture record, so level 0 follows the header. Level 3 comes
  // after 16×16 + 8×8 + 4×4 = 256 + 64 + 16 bytes.
  EXPECT_EQ(wall->mapping->texture->offsets[0], sizeof(texture));
  EXPECT_EQ(wall->mapping->texture->offsets[3], sizeof(texture) + 256 + 64 + 16);
  EXPECT_EQ(Texture_Pixels(wall->mapping->texture, 2)[0], 1);
  // The edge cache starts empty.
  EXPECT_EQ(map->edges[1].cached_edge, 0u);
}

// TestModels_Room(5) adds four submodels to the world. Each becomes a slot named "*1" to "*4" that
// is already loaded and points into the world's arrays instead of holding copies.
TEST(BrushLoader, SubmodelSlotsShareTheWorldsArrays) {
  const std::string game = TestModels_Start();
  model* map = LoadWorld(game, TestModels_WorldBytes(TestModels_Room(5)), "maps/room.bsp");
  // The world itself stays submodel 0, starting hull 0 at node 0 and seeing one leaf.
  EXPECT_EQ(map->submodel_count, 5);
  EXPECT_EQ(map->hulls[0].first_clip_node, 0);
  EXPECT_EQ(map->leaf_count, 1);
  for (int i = 1; i < 5; i++) {
    SCOPED_TRACE(i);
    const std::string name = "*" + std::to_string(i);
    // The slot is found by name; it was made during the world load.
    model* sub = Mod_ForName(name.c_str());
    EXPECT_STREQ(sub->name, name.c_str());
    EXPECT_EQ(sub->load_state, MODEL_LOADED);
    EXPECT_EQ(sub->kind, MODEL_BRUSH);
    for (const auto& [own, world] : {std::pair<const void*, const void*>{sub->planes, map->planes},
                                     {sub->nodes, map->nodes},
                                     {sub->leaves, map->leaves},
                                     {sub->surfaces, map->surfaces},
                                     {sub->clip_nodes, map->clip_nodes},
                                     {sub->hulls[0].clip_nodes, map->hulls[0].clip_nodes},
                                     {sub->entity_text, map->entity_text},
                                     {sub->textures, map->textures}})
      EXPECT_EQ(own, world);
    // Each submodel starts hulls 0 and 1 at index 5. Hull 3, which has no clip nodes, starts at 0.
    EXPECT_EQ(sub->hulls[0].first_clip_node, 5);
    EXPECT_EQ(sub->hulls[1].first_clip_node, 5);
    EXPECT_EQ(sub->hulls[3].first_clip_node, 0);
    // Each submodel draws one face, starting at face 5.
    EXPECT_EQ(sub->first_model_surface, 5);
    EXPECT_EQ(sub->model_surface_count, 1);
    EXPECT_EQ(sub->leaf_count, 0);
    // The expected bounds per slot, e.g. submodel 3 gives mins.x = -25.
    EXPECT_EQ(sub->mins.x, -8.0f * i - 1);
    EXPECT_EQ(sub->maxs.z, 17);
    // The submodel's own node walk still reaches the room.
    EXPECT_EQ(Mod_PointInLeaf({0, 0, 64}, sub), map->leaves + 1);
  }
  // Five known models: the world and its four slots.
  EXPECT_EQ(mod_numknown, 5);
}

// With no texture lump, the texture table stays null and every mapping falls back to
// r_default_texture.
TEST(BrushLoader, TexturesMissingOrAbsentUseTheDefault) {
  const std::string game = TestModels_Start();
  TestWorld empty = TestModels_Room();
  empty.no_texture_lump = true;
  model* map = LoadWorld(game, TestModels_WorldBytes(empty), "maps/a.bsp");
  EXPECT_EQ(map->textures, nullptr);
  for (int i = 0; i < map->mapping_count; i++) EXPECT_EQ(map->mappings[i].texture, r_default_texture);

  TestWorld missing = TestModels_Room();
  // Texture 1 is written as missing, so its table slot stays null. The mapping pointed at it takes
  // the default, and its TEX_SPECIAL flag is cleared to 0.
  missing.textures = {{"wall"}, {"gone"}};
  missing.textures[1].missing = true;
  missing.mappings[2].miptex = 1;
  missing.mappings[2].flags = TEX_SPECIAL;
  map = LoadWorld(game, TestModels_WorldBytes(missing), "maps/b.bsp");
  EXPECT_EQ(map->textures[1], nullptr);
  EXPECT_EQ(map->mappings[2].texture, r_default_texture);
  EXPECT_EQ(map->mappings[2].flags, 0);
  EXPECT_STREQ(map->mappings[0].texture->name, "wall");
}

// Frames are linked by their names, whatever their order in the lump. "+1lava" sits first and
// "wall" interrupts the chain.
TEST(BrushLoader, AnimationChainsLinkPrimaryAndAlternateFrames) {
  const std::string game = TestModels_Start();
  TestWorld w = TestModels_Room();
  w.textures = {{"+1lava"}, {"wall"}, {"+alava"}, {"+0lava"}};
  model* map = LoadWorld(game, TestModels_WorldBytes(w), "maps/a.bsp");
  texture* one = map->textures[0];
  texture* alt = map->textures[2];
  texture* zero = map->textures[3];
  // Each primary frame covers two units of a four-unit cycle: frame n spans [2n, 2n + 2), so +0 is
  // 0 to 2 and +1 is 2 to 4.
  EXPECT_EQ(zero->cycle_length, 4);
  EXPECT_EQ(zero->cycle_start, 0);
  EXPECT_EQ(zero->cycle_end, 2);
  EXPECT_EQ(one->cycle_start, 2);
  EXPECT_EQ(one->cycle_end, 4);
  EXPECT_EQ(zero->next_frame, one);
  EXPECT_EQ(one->next_frame, zero);
  // Both primary frames point at the alternate chain's first frame. The lone "+a" cycles to itself
  // over 2 units and points back at "+0".
  EXPECT_EQ(zero->alternate, alt);
  EXPECT_EQ(one->alternate, alt);
  EXPECT_EQ(alt->cycle_length, 2);
  EXPECT_EQ(alt->next_frame, alt);
  EXPECT_EQ(alt->alternate, zero);
  // A name without '+' is not animated and gets no next frame.
  EXPECT_EQ(map->textures[1]->next_frame, nullptr);
}

// The room gets three textures and three extra mappings (3, 4, 5). Faces 0, 4 and 5 are repointed
// to them.
TEST(BrushLoader, SpecialFacesSkyAndTurbulence) {
  const std::string game = TestModels_Start();
  TestWorld w = TestModels_Room();
  TestWorldTexture sky{"sky1", 256, 128};
  sky.sky_pattern = true;
  w.textures = {{"wall"}, sky, {"*lava", 64, 64}};
  // With the s axis scaled by 3, face 0 spans 384 texels. TEX_SPECIAL exempts it from the 256
  // limit, and light offset -1 gives it no light map.
  w.mappings.push_back({{0, 3, 0, 0}, {0, 0, -3, 0}, 0, TEX_SPECIAL});  // 384 texels, allowed
  w.mappings.push_back({{1, 0, 0, 0}, {0, 1, 0, 0}, 1, 0});             // sky
  w.mappings.push_back({{1, 0, 0, 0}, {0, 1, 0, 0}, 2, 0});             // turbulent
  w.faces[0].mapping = 3;
  w.faces[0].light_offset = -1;
  w.faces[4].mapping = 4;
  w.faces[5].mapping = 5;
  // Cleared first, so the check below shows that the load pointed it at the sky buffer.
  sky_pixels = nullptr;
  model* map = LoadWorld(game, TestModels_WorldBytes(w), "maps/a.bsp");

  EXPECT_EQ(map->surfaces[0].extents[0], 384);
  // Sky and turbulent faces are flagged as tiled as well. Face 4 keeps its back-side flag.
  EXPECT_EQ(map->surfaces[4].flags, SURF_PLANEBACK | SURF_DRAWSKY | SURF_DRAWTILED);
  EXPECT_EQ(map->surfaces[5].flags, SURF_DRAWTURB | SURF_DRAWTILED);
  // A turbulent face gets fixed texture mins and extents of -8192 and 16384, whatever its
  // geometry.
  EXPECT_EQ(map->surfaces[5].texture_mins[0], -8192);
  EXPECT_EQ(map->surfaces[5].extents[1], 16384);
  EXPECT_EQ(sky_pixels, &sky_buffer[0][0]);
  EXPECT_EQ(sky_buffer[3][200], 9);
  EXPECT_EQ(sky_front[3 * SKY_FRONT_ROW + 8], 7);
}

// Each extra mapping has equal s and t lengths, so the mean is that length. The expected biases
// are 0.99 → 1, 0.5 → 2, 0.4 → 3 and 0.3 → 4. They go in after the room's three mappings, hence
// index 3 + i.
TEST(BrushLoader, MipBiasFollowsTheMeanAxisLength) {
  const std::string game = TestModels_Start();
  TestWorld w = TestModels_Room();
  const float lengths[] = {0.5f, 0.3f, 0.99f, 0.4f};
  const float bias[] = {2, 4, 1, 3};
  for (float l : lengths) w.mappings.push_back({{l, 0, 0, 0}, {0, l, 0, 0}, 0, TEX_SPECIAL});
  model* map = LoadWorld(game, TestModels_WorldBytes(w), "maps/a.bsp");
  for (int i = 0; i < 4; i++) EXPECT_EQ(map->mappings[3 + i].mip_bias, bias[i]) << lengths[i];
}

// The text is copied out of its lump and ended there: here the lump holds 16
// bytes with no NUL, the file goes on with more text, and the copy's 16 bytes
// fill its hunk block exactly, so a copy without its own terminator, or text
// read in place, runs on into what follows.
TEST(BrushLoader, EntityTextAlwaysEnds) {
  const std::string game = TestModels_Start();
  TestWorld w = TestModels_Room();
  const std::string text = "{ \"aa\" \"bbbbb\" }";
  ASSERT_EQ(text.size(), 16u);
  w.entities = text + "MORE TEXT";
  std::string bytes = TestModels_WorldBytes(w);
  // The entity lump is cut to 16 bytes, leaving "MORE TEXT" just past its end in the file.
  TestModels_SetLump(bytes, LUMP_ENTITIES, TestModels_LumpOffset(bytes, LUMP_ENTITIES), 16);
  model* map = LoadWorld(game, bytes, "maps/a.bsp");
  EXPECT_STREQ(map->entity_text, text.c_str());

  // An empty lump must still give a non-null, empty string.
  w.entities.clear();
  map = LoadWorld(game, TestModels_WorldBytes(w), "maps/b.bsp");
  ASSERT_NE(map->entity_text, nullptr);
  EXPECT_STREQ(map->entity_text, "");
}

TEST(DefaultTexture, IsASixteenSquareCheckerWithFourLevels) {
  TestModels_Start();
  const int mark = Hunk_GetLowMark();
  R_MakeDefaultTexture();
  // The hunk growth from one call is the whole default texture block.
  const int block = Hunk_GetLowMark() - mark;
  // The record, 16² + 8² + 4² + 2² pixel bytes = 340, rounded up to 16 and preceded by a hunk
  // header. For example, a 404-byte total would take 416.
  const int expected = static_cast<int>(sizeof(texture)) + 256 + 64 + 16 + 4;
  EXPECT_EQ(block, static_cast<int>(sizeof(hunk_header)) + ((expected + 15) & ~15));
  texture* t = r_default_texture;
  EXPECT_EQ(t->width, 16u);
  EXPECT_EQ(t->height, 16u);
  const uint32_t base = sizeof(texture);
  // The offsets count from the record, one level after another: 256, 64 and 16 bytes apart.
  EXPECT_THAT(std::vector<uint32_t>(t->offsets, t->offsets + 4),
              ::testing::ElementsAre(base, base + 256, base + 320, base + 336));
  // Each level halves the side (16, 8, 4, 2). A pixel is 255 when it lies in the top-left or
  // bottom-right quarter and 0 otherwise. At side 8, (x 5, y 2) has y < 4 but not x < 4, so it is
  // 0.
  for (int m = 0; m < 4; m++) {
    const int side = 16 >> m;
    const byte* p = Texture_Pixels(t, m);
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++)
        ASSERT_EQ(p[y * side + x], (y < side / 2) == (x < side / 2) ? 255 : 0) << m << " " << x << " " << y;
  }
}

}  // namespace
