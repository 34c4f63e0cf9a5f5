// The sprite loader: bounds, frame edges, groups and the checks on its numbers.
#include "render/model_sprite.h"

#include <functional>

#include "render/model.h"
#include "tests/support/fatal.h"
#include "tests/support/models_support.h"

namespace {

// Writes the encoded sprite under the given name and loads it with a second argument of 1, which
// makes a missing file fatal instead of returning null. The default name is the one every fatal
// message below quotes.
model* LoadSprite(const std::string& game, const TestSprite& sprite, const char* name = "sprites/s.spr") {
  TestModels_WriteFile(game, name, TestModels_SpriteBytes(sprite));
  return Mod_FindAndLoad(name, 1);
}

// A width of 5 gives ±2 on x and y and a height of 7 gives ±3 on z: half of each, truncated. The
// later test's width of 12 gives 6 the same way.
TEST(SpriteLoader, BoundsComeFromTheLargestFrame) {
  const std::string game = TestModels_Start();
  TestSprite sprite;
  sprite.max_width = 5;
  sprite.max_height = 7;
  sprite.sync_type = 1;
  sprite.offset_length = 2.5f;
  model* m = LoadSprite(game, sprite);
  EXPECT_EQ(m->kind, MODEL_SPRITE);
  EXPECT_EQ(m->mins.x, -2);
  EXPECT_EQ(m->mins.y, -2);
  EXPECT_EQ(m->mins.z, -3);
  EXPECT_EQ(m->maxs.x, 2);
  EXPECT_EQ(m->maxs.y, 2);
  EXPECT_EQ(m->maxs.z, 3);
  EXPECT_EQ(m->sync_type, 1);
  EXPECT_EQ(m->flags, 0);
  const sprite_header* h = static_cast<sprite_header*>(m->cache.data);
  // The type is not set on this sprite, so this 2 comes from TestSprite's own default.
  EXPECT_EQ(h->type, 2);
  EXPECT_EQ(h->max_width, 5);
  EXPECT_EQ(h->offset_length, 2.5f);
}

// A frame's edges come from its origin and size: left = x and right = x + width, up = y and down =
// y - height. The first frame gives -8..8 both ways. The group's second member (1, 1, 3, 2) gives
// right 4 and down -1.
TEST(SpriteLoader, FrameEdgesComeFromItsOrigin) {
  const std::string game = TestModels_Start();
  TestSprite sprite;
  sprite.frames = {
      TestSpriteEntry{{}, {TestSpriteFrame{-8, 8, 16, 16, 9}}},
      TestSpriteEntry{{0.1f, 0.2f}, {TestSpriteFrame{0, 0, 2, 3, 4}, TestSpriteFrame{1, 1, 3, 2, 6}}}};
  model* m = LoadSprite(game, sprite);
  EXPECT_EQ(m->frame_count, 2);
  sprite_header* h = static_cast<sprite_header*>(m->cache.data);
  ASSERT_EQ(h->frame_count, 2);
  sprite_frame_desc* frames = Sprite_Frames(h);
  // A type of 0 marks a single frame whose pointer is a sprite_frame. A nonzero type marks a group
  // whose pointer is a sprite_group.
  ASSERT_EQ(frames[0].type, 0);
  sprite_frame* f = static_cast<sprite_frame*>(frames[0].frame);
  EXPECT_EQ(f->left, -8);
  EXPECT_EQ(f->right, 8);
  EXPECT_EQ(f->up, 8);
  EXPECT_EQ(f->down, -8);
  EXPECT_EQ(f->width, 16);
  // Index 255 is the last pixel of a 16x16 frame, so the whole fill was copied.
  EXPECT_EQ(Sprite_FramePixels(f)[255], 9);

  ASSERT_NE(frames[1].type, 0);
  sprite_group* g = static_cast<sprite_group*>(frames[1].frame);
  ASSERT_EQ(g->count, 2);
  // Intervals are kept as the file gives them, one for each member.
  EXPECT_FLOAT_EQ(g->intervals[1], 0.2f);
  sprite_frame* second = Sprite_GroupMembers(g)[1];
  EXPECT_EQ(second->right, 4);
  EXPECT_EQ(second->down, -1);
  // A 3x2 frame holds six pixels, so index 5 is its last.
  EXPECT_EQ(Sprite_FramePixels(second)[5], 6);
}

// Each case changes one field of a default sprite, whose frame is 4x6 going by the messages. Only
// the frame, orientation and size checks carry the "Bad model file" prefix; the version,
// frame-count and interval messages stand alone.
TEST(SpriteLoader, EveryFatalCheck) {
  const std::string bad = "Bad model file sprites/s.spr: ";
  struct fault_case {
    const char* title;
    std::function<void(TestSprite&)> change;
    std::string message;
  };
  const fault_case cases[] = {
      {"interval of 0",
       [](TestSprite& s) {
         // A group of two default members whose second interval is 0, so the interval check
         // rejects it.
         s.frames = {TestSpriteEntry{{0.1f, 0.0f}, {{}, {}}}};
       },
       "Mod_LoadSpriteGroup: interval<=0"},
      {"version 2", [](TestSprite& s) { s.version = 2; },
       "sprites/s.spr has wrong version number (2 should be 1)"},
      {"no frames", [](TestSprite& s) { s.frames.clear(); }, "Mod_LoadSpriteModel: Invalid # of frames: 0\n"},
      {"frame of no width", [](TestSprite& s) { s.frames[0].members[0].width = 0; }, bad + "a frame of 0x6"},
      {"frame of negative height", [](TestSprite& s) { s.frames[0].members[0].height = -6; },
       bad + "a frame of 4x-6"},
      {"orientation type 5", [](TestSprite& s) { s.type = 5; }, bad + "orientation type 5"},
      {"negative orientation type", [](TestSprite& s) { s.type = -1; }, bad + "orientation type -1"},
      {"negative largest width", [](TestSprite& s) { s.max_width = -4; }, bad + "a largest frame of -4x6"},
  };
  for (const fault_case& c : cases) {
    SCOPED_TRACE(c.title);
    TestSprite sprite;
    c.change(sprite);
    // A fresh game directory per case keeps a sprite loaded by an earlier case from being found
    // again.
    EXPECT_SYS_ERROR(LoadSprite(TestModels_Start(), sprite), c.message);
  }
  // A file cut short inside a frame's pixels.
  EXPECT_SYS_ERROR(
      {
        const std::string game = TestModels_Start();
        const std::string bytes = TestModels_SpriteBytes(TestSprite{});
        TestModels_WriteFile(game, "sprites/s.spr", bytes.substr(0, bytes.size() - 1));
        Mod_FindAndLoad("sprites/s.spr", 1);
      },
      bad + "the file ends too early");
  // A frame count far beyond what the file holds is refused before anything is sized.
  EXPECT_SYS_ERROR(
      {
        const std::string game = TestModels_Start();
        std::string bytes = TestModels_SpriteBytes(TestSprite{});
        bytes[24] = '\x00';
        bytes[25] = '\x00';
        bytes[26] = '\x00';
        bytes[27] = '\x40';
        TestModels_WriteFile(game, "sprites/s.spr", bytes);
        Mod_FindAndLoad("sprites/s.spr", 1);
      },
      bad + "1073741824 frames do not fit its " +
          std::to_string(TestModels_SpriteBytes(TestSprite{}).size()) + " bytes");
}

// Releasing drops the sprite's cached data but keeps its slot. The next request returns the same
// slot and reads the rewritten file, so the width of 12 shows in both the header and the bounds.
TEST(SpriteLoader, ALevelChangeDropsTheSpriteAndTheNextRequestReadsIt) {
  const std::string game = TestModels_Start();
  model* m = LoadSprite(game, TestSprite{});
  ASSERT_NE(m->cache.data, nullptr);
  Mod_ReleaseAll();
  EXPECT_EQ(m->cache.data, nullptr);
  TestSprite wider;
  wider.max_width = 12;
  TestModels_WriteFile(game, "sprites/s.spr", TestModels_SpriteBytes(wider));
  EXPECT_EQ(Mod_FindAndLoad("sprites/s.spr", 1), m);
  EXPECT_EQ(static_cast<sprite_header*>(m->cache.data)->max_width, 12);
  EXPECT_EQ(m->maxs.x, 6);
}

}  // namespace
