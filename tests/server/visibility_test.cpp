// Which entities a client is sent: on a kit world of a room, a corridor that turns
// twice and a second room beside the first behind solid rock, an entity in the
// hidden room is not sent; seen through the fat visibility of a point near a
// dividing plane, it is.
#include <gtest/gtest.h>

#include <vector>

#include "render/model.h"
#include "render/model_brush.h"
#include "server/ed_parse.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/protocol.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/support/server_support.h"
#include "tools/kit/bsp_textures.h"
#include "tools/kit/world_builder.h"

namespace {

kit_world_box Open(int x0, int y0, int x1, int y1) {
  return Kit_WorldBox(x0, y0, 0, x1, y1, 128, KIT_TEX_FLOOR, KIT_TEX_CEILING, KIT_TEX_WALL);
}

// Room A (x 0-256, y 0-256); a corridor east along y 0-64 to x 512, north along
// x 448-512 to y 512, west along y 448-512; room B (x 0-256, y 320-448) opens on it.
// Rock (y 256-320) parts the rooms.
kit_world_desc HiddenRoomWorld() {
  kit_world_desc d;
  d.textures = Kit_SampleWorldTextures();
  d.boxes = {Open(0, 0, 256, 256), Open(256, 0, 512, 64), Open(448, 64, 512, 512), Open(0, 448, 448, 512),
             Open(0, 320, 256, 448)};
  d.entities = {{{"classname", "world_spawn"}}};
  return d;
}

// Whether the entity is in what the player at that origin is sent.
bool Sent(edict* player, const vector3& origin, int number) {
  player->v.origin = origin;
  byte data[MAX_DATAGRAM];
  sizebuf message{};
  message.data = data;
  message.capacity = sizeof(data);
  SV_WriteEntitiesToClient(player, &message);
  std::vector<test_command> commands;
  EXPECT_TRUE(TestServer_Decode(std::vector<unsigned char>(data, data + message.length), commands, nullptr));
  for (const test_command& c : commands)
    if (c.entity == number) return true;
  return false;
}

}  // namespace

TEST(Visibility, EntitiesOutOfViewAreNotSent) {
  TestServer_StartEngine(TestServer_UseWorld(HiddenRoomWorld()));
  SpawnServer("start");
  ASSERT_EQ(sv.active, 1);
  edict* player = EDICT_NUM(1);
  player->free = 0;
  player->v.view_offset = {0, 0, 22};
  const struct {
    const char* what;
    vector3 player;
    vector3 entity;
    bool sent;
  } cases[] = {
      {"room A, the entity in the corridor it opens on", {128, 128, 40}, {380, 32, 40}, true},
      {"room A, the entity in room B behind the rock", {128, 128, 40}, {128, 380, 40}, false},
      {"the last corridor, the entity in room A", {300, 480, 40}, {128, 128, 40}, false},
      {"the last corridor 4 units from the turn, the entity in room A", {444, 480, 40}, {128, 128, 40}, true},
      {"the last corridor 12 units from the turn, the entity in room A",
       {436, 480, 40},
       {128, 128, 40},
       false},
  };
  edict* e = ED_Alloc();
  e->v.model = PR_SetString(ED_CopyStringToHunk("progs/player.mdl"));
  e->v.model_index = 1;
  e->v.mins = {-8, -8, -8};
  e->v.maxs = {8, 8, 8};
  e->v.solid = SOLID_TRIGGER;
  const int number = NUM_FOR_EDICT(e);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    e->v.origin = c.entity;
    SV_LinkEdict(e, 0);
    EXPECT_EQ(Sent(player, c.player, number), c.sent);
  }
}
