// The server end to end: a level spawned from the sample game, a client signed on
// through the loopback driver and the messages it receives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/cvar.h"
#include "core/msg.h"
#include "host/host.h"
#include "host/host_server.h"
#include "net/net.h"
#include "platform/ps2/sys.h"
#include "render/model.h"
#include "render/model_brush.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/support/fatal.h"
#include "tests/support/server_support.h"
#include "tools/kit/sample_progs.h"
#include "tools/kit/world_sample.h"

namespace {

// The commands of one code, in order.
std::vector<test_command> All(const std::vector<test_command>& commands, int code) {
  std::vector<test_command> out;
  for (const test_command& c : commands)
    if (c.code == code) out.push_back(c);
  return out;
}

int CountClass(const char* class_name) {
  int count = 0;
  for (int i = 1; i < sv.num_edicts; ++i) {
    edict* e = EDICT_NUM(i);
    if (!e->free && !std::strcmp(PR_GetString(e->v.class_name), class_name)) ++count;
  }
  return count;
}

}  // namespace

TEST(Server, SampleLevelSpawns) {
  TestServer_StartEngine();
  SpawnServer("start");
  ASSERT_EQ(sv.active, 1);
  EXPECT_EQ(sv.state, SERVER_ACTIVE);
  EXPECT_STREQ(sv.model_precache[1], "maps/start.bsp");
  EXPECT_STREQ(sv.model_precache[2], "*1");
  EXPECT_STREQ(sv.model_precache[3], "*2");
  EXPECT_EQ(sv.models[2]->kind, MODEL_BRUSH);
  EXPECT_STREQ(PR_GetString(sv.edicts->v.model), "maps/start.bsp");
  EXPECT_STREQ(PR_GetString(pr.global_struct->map_name), "start");
  EXPECT_EQ(sv.edicts->v.solid, SOLID_BSP);
  EXPECT_EQ(CountClass(KIT_DOOR_CLASS), 1);
  EXPECT_EQ(CountClass(KIT_SAMPLE_ARMOR_CLASS), 1);
  EXPECT_EQ(CountClass("light"), 0);  // removed by their spawn function
  EXPECT_STREQ(sv.light_styles[0], "m");
}

TEST(Server, EntitiesAreFilteredBySkill) {
  kit_world_desc world = Kit_SampleLevelDescription();
  // Not in easy (256), not in medium (512), not in hard (1024).
  world.entities.push_back(
      {{"classname", KIT_SAMPLE_SHELLS_CLASS}, {"origin", "300 300 8"}, {"spawn_flags", "256"}});
  world.entities.push_back(
      {{"classname", KIT_SAMPLE_SHELLS_CLASS}, {"origin", "300 340 8"}, {"spawn_flags", "512"}});
  world.entities.push_back(
      {{"classname", KIT_SAMPLE_SHELLS_CLASS}, {"origin", "300 380 8"}, {"spawn_flags", "1024"}});
  TestServer_StartEngine(TestServer_UseWorld(world));
  const struct {
    const char* skill;
    std::vector<float> kept;  // y of the flagged shells that stay
  } cases[] = {{"0", {340, 380}}, {"1", {300, 380}}, {"2", {300, 340}}, {"3", {300, 340}}};
  for (const auto& c : cases) {
    Cvar_Set("skill", c.skill);
    SpawnServer("start");
    ASSERT_EQ(sv.active, 1);
    std::vector<float> kept;
    for (int i = 1; i < sv.num_edicts; ++i) {
      edict* e = EDICT_NUM(i);
      if (!e->free && !std::strcmp(PR_GetString(e->v.class_name), KIT_SAMPLE_SHELLS_CLASS) &&
          e->v.origin.x == 300)
        kept.push_back(e->v.origin.y);
    }
    EXPECT_EQ(kept, c.kept) << "skill " << c.skill;
  }
}

TEST(Server, SkillIsRoundedAndClamped) {
  TestServer_StartEngine();
  const struct {
    const char* text;
    int skill;
  } cases[] = {{"0.4", 0}, {"2.5", 3}, {"7", 3}, {"-1", 0}, {"1.49", 1}};
  for (const auto& c : cases) {
    Cvar_Set("skill", c.text);
    SpawnServer("start");
    EXPECT_EQ(current_skill, c.skill) << c.text;
    EXPECT_EQ(Cvar_GetValue("skill"), static_cast<float>(c.skill)) << c.text;
  }
}

TEST(Server, MissingWorldLeavesNoLevel) {
  TestServer_StartEngine();
  SpawnServer("start");
  ASSERT_EQ(sv.active, 1);
  testing::internal::CaptureStdout();
  SpawnServer("nowhere");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Couldn't spawn server maps/nowhere.bsp\n"), std::string::npos) << out;
  EXPECT_EQ(sv.active, 0);
}

TEST(Server, ClientSignsOnAndReceivesItsEntities) {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_Connect();
  const std::vector<test_command> info = TestServer_Commands(TestServer_Frame());
  ASSERT_GE(info.size(), 5u);
  EXPECT_EQ(info[0].code, svc_print);
  char banner[64];
  std::snprintf(banner, sizeof(banner), "\002\nVERSION 1.09 SERVER (%i CRC)",
                static_cast<int>(pr.program_crc));
  EXPECT_EQ(info[0].texts[0], banner);
  ASSERT_EQ(info[1].code, svc_serverinfo);
  EXPECT_EQ(info[1].numbers, (std::vector<double>{PROTOCOL_VERSION, 1, 0}));
  EXPECT_EQ(info[1].texts[0], "The sample level");
  EXPECT_EQ(info[1].texts[1], "maps/start.bsp");
  EXPECT_EQ(info[1].texts[2], "*1");
  EXPECT_EQ(info[1].texts[4], KIT_SAMPLE_PLAYER_MODEL);
  EXPECT_EQ(info[2].code, svc_cdtrack);
  EXPECT_EQ(info[3].code, svc_setview);
  EXPECT_EQ(info[3].entity, 1);
  EXPECT_EQ(info[4].code, svc_signonnum);
  EXPECT_EQ(info[4].numbers[0], 1);
  EXPECT_EQ(TestServer_Client()->active, 1);
  EXPECT_STREQ(TestServer_Client()->name, "unconnected");
  EXPECT_EQ(TestServer_Client()->spawn_parms[0], 100.0f);  // set_new_parms

  host_globals.current_client = TestServer_Client();
  SV_PreSpawn(TestServer_Client());
  const std::vector<test_command> prespawn = TestServer_Commands(TestServer_Frame());
  const std::vector<test_command> baselines = All(prespawn, svc_spawnbaseline);
  ASSERT_FALSE(baselines.empty());
  EXPECT_EQ(baselines[0].entity, 0);  // the world
  EXPECT_EQ(baselines[0].numbers[0], 1);
  EXPECT_EQ(baselines[1].entity, 1);  // the player's slot: the player model, colormap 1
  EXPECT_EQ(baselines[1].numbers[0], 4);
  EXPECT_EQ(baselines[1].numbers[2], 1);
  ASSERT_EQ(prespawn.back().code, svc_signonnum);
  EXPECT_EQ(prespawn.back().numbers[0], 2);

  SV_Spawn(TestServer_Client());
  const std::vector<test_command> spawn = TestServer_Commands(TestServer_Frame());
  ASSERT_FALSE(spawn.empty());
  EXPECT_EQ(spawn[0].code, svc_time);
  EXPECT_EQ(All(spawn, svc_lightstyle).size(), 64u);
  EXPECT_EQ(All(spawn, svc_updatestat).size(), 4u);
  EXPECT_EQ(All(spawn, svc_updatename).size(), 1u);
  ASSERT_NE(TestServer_Find(spawn, svc_clientdata), nullptr);
  EXPECT_EQ(spawn.back().code, svc_signonnum);
  EXPECT_EQ(spawn.back().numbers[0], 3);
  edict* player = EDICT_NUM(1);
  EXPECT_STREQ(PR_GetString(player->v.class_name), "player");
  EXPECT_STREQ(PR_GetString(player->v.net_name), "unconnected");
  EXPECT_EQ(player->v.origin.x, Kit_SamplePlayerStart()[0]);

  SV_Begin(TestServer_Client());
  const std::vector<test_message> frame = TestServer_Frame();
  ASSERT_EQ(frame.size(), 1u);
  EXPECT_EQ(frame[0].channel, 2);
  const std::vector<test_command>& datagram = frame[0].commands;
  ASSERT_GE(datagram.size(), 3u);
  EXPECT_EQ(datagram[0].code, svc_time);
  EXPECT_EQ(datagram[1].code, svc_clientdata);
  std::vector<int> sent;
  for (const test_command& c : All(datagram, TEST_SVC_UPDATE)) sent.push_back(c.entity);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], 1);  // the player first
  // The door, a brush submodel in the corridor next to the start room, is in view.
  int door = 0;
  for (int i = 1; i < sv.num_edicts; ++i)
    if (!std::strcmp(PR_GetString(EDICT_NUM(i)->v.class_name), KIT_DOOR_CLASS)) door = i;
  EXPECT_NE(std::find(sent.begin(), sent.end(), door), sent.end());
}

TEST(Server, PlayersOwnEntityIsAlwaysSent) {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_SignOn();
  edict* player = EDICT_NUM(1);
  player->v.model_index = 0;
  player->v.model = 0;
  player->num_leafs = 0;
  const std::vector<test_command> datagram = TestServer_Commands(TestServer_Frame());
  const test_command* update = TestServer_Find(datagram, TEST_SVC_UPDATE);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->entity, 1);
}

TEST(Server, ItemsTriggersAndSubmodelsOfTheSampleGame) {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_SignOn();
  edict* player = EDICT_NUM(1);

  // Walking onto the armour: the status bar's armour and item bits, a print.
  const auto armor = KIT_SAMPLE_ARMOR_SPOT;
  player->v.origin = {armor[0], armor[1], 25};
  SV_LinkEdict(player, 1);
  EXPECT_EQ(player->v.armor_value, 100.0f);
  EXPECT_EQ(static_cast<int>(player->v.items) & 8192, 8192);
  EXPECT_EQ(CountClass(KIT_SAMPLE_ARMOR_CLASS), 0);
  std::vector<test_command> frame = TestServer_Commands(TestServer_Frame());
  const test_command* print = TestServer_Find(frame, svc_print);
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->texts[0], "You got armor\n");
  const test_command* data = TestServer_Find(frame, svc_clientdata);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->bits & SU_ARMOR);

  // The teleporter puts the player at its destination.
  const auto teleport = KIT_SAMPLE_TELEPORT_SPOT;
  player->v.origin = {teleport[0], teleport[1], teleport[2] + 25};
  SV_LinkEdict(player, 1);
  const auto destination = KIT_SAMPLE_DESTINATION_SPOT;
  EXPECT_EQ(player->v.origin.x, destination[0]);
  EXPECT_EQ(player->v.origin.y, destination[1]);
  EXPECT_EQ(player->v.angles.y, 90.0f);
  frame = TestServer_Commands(TestServer_Frame());
  EXPECT_NE(TestServer_Find(frame, svc_setangle), nullptr);

  // The door is its brush submodel, solid, and stops a trace down the corridor.
  int door = 0;
  for (int i = 1; i < sv.num_edicts; ++i)
    if (!std::strcmp(PR_GetString(EDICT_NUM(i)->v.class_name), KIT_DOOR_CLASS)) door = i;
  ASSERT_NE(door, 0);
  EXPECT_STREQ(PR_GetString(EDICT_NUM(door)->v.model), "*1");
  EXPECT_EQ(EDICT_NUM(door)->v.solid, SOLID_BSP);
  const vector3 zero{0, 0, 0};
  const trace_result trace = SV_Move({560, 256, 64}, zero, zero, {720, 256, 64}, MOVE_NORMAL, nullptr);
  EXPECT_EQ(trace.entity, EDICT_NUM(door));
  EXPECT_NEAR(trace.end_position.x, 624 - 0.03125, 0.01);
}

TEST(Server, FullEntityUpdateNeverOverflowsTheDatagram) {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_SignOn();
  edict* player = EDICT_NUM(1);
  // Edict 300 in view with every field changed: the largest update, 18 bytes.
  sv.num_edicts = 301;
  edict* far = EDICT_NUM(300);
  far->free = 0;
  far->v.model = sv.edicts->v.model;
  far->v.model_index = 1;
  far->v.origin = {300, 300, 40};
  far->v.angles = {10, 20, 30};
  far->v.frame = far->v.skin = far->v.colormap = far->v.effects = 1;
  SV_LinkEdict(far, 0);
  for (int i = 2; i < 300; ++i) EDICT_NUM(i)->v.model_index = 0;  // out of the way

  byte data[MAX_DATAGRAM];
  sizebuf scratch{};
  scratch.data = data;
  scratch.capacity = sizeof(data);
  SV_WriteEntityUpdate(player, 1, &scratch);
  const int player_bytes = scratch.length;

  for (int room : {MAX_ENTITY_UPDATE, MAX_ENTITY_UPDATE - 1}) {
    sizebuf message{};
    message.data = data;
    message.capacity = sizeof(data);
    message.length = message.capacity - player_bytes - room;
    const int before = message.length;
    testing::internal::CaptureStdout();
    SV_WriteEntitiesToClient(player, &message);
    const std::string out = testing::internal::GetCapturedStdout();
    if (room == MAX_ENTITY_UPDATE) {
      EXPECT_EQ(message.length, message.capacity);
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(message.length, before + player_bytes);  // the player only
      // Before sign-on a print also redraws the screen, which may load its pictures.
      EXPECT_THAT(out, testing::StartsWith("packet overflow\n"));
    }
  }
}

// A move type that a saved game or a program set to no whole number is simply not
// the step type when the entity is sent.
TEST(Server, OnlyTheStepMoveTypeSendsNoLerp) {
  TestServer_StartEngine();
  SpawnServer("start");
  edict* e = ED_Alloc();
  const struct {
    float move_type;
    bool no_lerp;
  } cases[] = {
      {static_cast<float>(MOVETYPE_STEP), true},
      {static_cast<float>(MOVETYPE_STEP) + 0.5f, true},
      {static_cast<float>(MOVETYPE_WALK), false},
      {std::numeric_limits<float>::quiet_NaN(), false},
      {std::numeric_limits<float>::infinity(), false},
      {-1e30f, false},
      {4294967300.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.move_type);
    e->v.move_type = c.move_type;
    byte data[MAX_DATAGRAM];
    sizebuf message{};
    message.data = data;
    message.capacity = sizeof(data);
    SV_WriteEntityUpdate(e, 300, &message);
    std::vector<test_command> commands;
    const std::vector<unsigned char> bytes(data, data + message.length);
    ASSERT_TRUE(TestServer_Decode(bytes, commands, nullptr));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ((commands[0].bits & U_NOLERP) != 0, c.no_lerp);
  }
}

TEST(Server, PrespawnFitsAFullSignonBuffer) {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_Connect();
  TestServer_Frame();
  std::memset(sv.signon.data, svc_nop, static_cast<size_t>(sv.signon.capacity));
  sv.signon.length = sv.signon.capacity;
  SV_PreSpawn(TestServer_Client());
  EXPECT_EQ(TestServer_Client()->message.overflowed, 0);
  EXPECT_EQ(TestServer_Client()->message.length, MAX_MSGLEN);
  const std::vector<test_message> sent = TestServer_Frame();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(static_cast<int>(sent[0].bytes.size()), MAX_MSGLEN);
  EXPECT_EQ(TestServer_Client()->active, 1);
}

// The most the server lets a client's reliable message hold goes out behind a
// large datagram of the same frame, and the game goes on.
TEST(Server, AFullReliableMessageIsDeliveredBehindALargeDatagram) {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_SignOn();
  server_client* client = TestServer_Client();
  // Fifty entities in view, each far from its baseline: a datagram of about 900 bytes.
  for (int i = 0; i < 50; ++i) {
    edict* e = ED_Alloc();
    e->v.model = sv.edicts->v.model;
    e->v.model_index = 1;
    e->v.origin = {300.0f + static_cast<float>(i), 300, 40};
    e->v.angles = {10, 20, 30};
    e->v.frame = e->v.skin = e->v.colormap = e->v.effects = 1;
    SV_LinkEdict(e, 0);
  }
  std::memset(client->message.data, svc_nop, static_cast<size_t>(client->message.capacity));
  client->message.length = client->message.capacity;
  ASSERT_EQ(client->message.capacity, MAX_MSGLEN);

  const std::vector<test_message> sent = TestServer_Frame();
  int reliable_bytes = 0;
  for (const test_message& m : sent)
    if (m.channel == 1) reliable_bytes += static_cast<int>(m.bytes.size());
  EXPECT_EQ(reliable_bytes, MAX_MSGLEN);
  EXPECT_EQ(client->active, 1);
  const std::vector<test_message> next = TestServer_Frame();
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next[0].channel, 2);
  EXPECT_EQ(next[0].commands[0].code, svc_time);
  EXPECT_GT(next[0].bytes.size(), 800u);
}

// Every world the loader accepts has room in the fat visibility row, up to the
// largest, whose row of whole words runs three bytes past a leaf's row.
TEST(Server, FatVisibilityRowHoldsTheLargestWorldsTheLoaderAccepts) {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_SignOn();
  // Every leaf of the sample world (leaf 0 and its visible leaves) sees
  // everything, over the whole row.
  model* world = sv.world_model;
  for (int i = 0; i <= world->leaf_count; ++i) world->leaves[i].visibility = nullptr;
  for (int leaves : {8168, 8169, MAX_VISIBLE_LEAVES}) {
    SCOPED_TRACE(leaves);
    world->leaf_count = leaves;
    int length = 0;
    const byte* row = SV_FatPVS({400, 300, 40}, &length);
    EXPECT_EQ(length, (leaves + 31) >> 3);
    const int row_bytes = (leaves + 7) >> 3;
    for (int i = 0; i < length; ++i) ASSERT_EQ(row[i], i < row_bytes ? 0xff : 0) << i;
    // The client's datagrams go on.
    const std::vector<test_message> sent = TestServer_Frame();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].channel, 2);
  }
}

TEST(Server, FragsOfEverySlotAreBroadcast) {
  TestServer_StartEngine({}, {"-listen", "4"});
  SpawnServer("start");
  TestServer_SignOn();
  EDICT_NUM(3)->v.frags = 5;  // slot 2 has no client
  EDICT_NUM(1)->v.frags = -1;
  const std::vector<test_command> sent = TestServer_Commands(TestServer_Frame());
  const std::vector<test_command> frags = All(sent, svc_updatefrags);
  ASSERT_EQ(frags.size(), 2u);
  EXPECT_EQ(frags[0].numbers, (std::vector<double>{0, -1}));
  EXPECT_EQ(frags[1].numbers, (std::vector<double>{2, 5}));
  EXPECT_TRUE(All(TestServer_Commands(TestServer_Frame()), svc_updatefrags).empty());
}

TEST(Server, ConnectingClientGetsKeepAlives) {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_Connect();
  TestServer_Frame();  // the server information
  EXPECT_TRUE(TestServer_Frame(1.0).empty());
  const std::vector<test_message> later = TestServer_Frame(4.5);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].channel, 2);
  EXPECT_EQ(later[0].bytes, (std::vector<unsigned char>{svc_nop}));
}

TEST(Server, ShutdownSaysGoodbye) {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_SignOn();
  testing::internal::CaptureStdout();
  Host_ShutdownServer(0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Client unconnected removed\n"), std::string::npos) << out;
  EXPECT_EQ(sv.active, 0);
  EXPECT_EQ(TestServer_Client()->active, 0);
  EXPECT_EQ(net_state.active_connections, 0);
  const std::vector<test_message> sent = TestServer_Frame();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].commands.back().code, svc_disconnect);
}

// A shutdown does not wait to deliver what is queued for a client whose end of
// the loopback has closed (as a host error's disconnect of the local client does),
// however long that wait would be. The clock stands still here, so a wait would
// never end; the alarm ends the run instead.
// The server's random numbers lie in 1 to 0x7ffffffe, with every low bit pattern
// that the monsters' steps test, and come from a sequence of their own: drawing
// them leaves the standard library's rand (the client's and the renderer's) as it
// was, so a replay without a client draws the same ones.
TEST(Server, RandomNumbersAreTheServersOwn) {
  std::srand(7);
  const int first = std::rand();
  std::srand(7);
  int low_bits[4] = {};
  for (int i = 0; i < 10000; ++i) {
    const int value = SV_Random();
    ASSERT_GE(value, 1);
    ASSERT_LE(value, 0x7ffffffe);
    ++low_bits[value & 3];
  }
  EXPECT_EQ(std::rand(), first);
  for (int count : low_bits) EXPECT_GT(count, 2000);
}

TEST(Server, ShutdownDoesNotWaitForAClosedLocalClient) {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_SignOn();
  host_globals.current_client = TestServer_Client();
  Host_ClientPrint("left behind\n");
  NET_CloseKSocket(test_client_socket);
  test_client_socket = nullptr;
  EXPECT_EXIT(
      {
        alarm(5);
        const float start = Sys_ReadClock();
        Host_ShutdownServer(0);
        std::exit(sv.active == 0 && TestServer_Client()->active == 0 && Sys_ReadClock() == start ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(Server, ChangedServerVariablesAreAnnounced) {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_SignOn();
  Cvar_Set("sv_gravity", "600");
  Cvar_Set("sv_gravity", "600");  // unchanged: nothing more
  Cvar_Set("sv_aim", "0.5");      // not a server variable
  const std::vector<test_command> prints = All(TestServer_Commands(TestServer_Frame()), svc_print);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].texts[0], "\"sv_gravity\" changed to \"600\"\n");
}

TEST(Server, LevelChangeKeepsSpawnParmsAndReconnects) {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_SignOn();
  EDICT_NUM(1)->v.health = 42;
  pr.global_struct->server_flags = 3;
  SV_SaveSpawnParms();
  EXPECT_EQ(TestServer_Client()->spawn_parms[0], 42.0f);
  EXPECT_EQ(svs.server_flags, 3);

  SpawnServer("start");
  ASSERT_EQ(sv.active, 1);
  EXPECT_EQ(pr.global_struct->server_flags, 3.0f);
  const std::vector<test_command> sent = TestServer_Commands(TestServer_Frame());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, svc_stufftext);
  EXPECT_EQ(sent[0].texts[0], "reconnect\n");
  // The server information was queued again for the client; it goes once the
  // reconnect order has been read.
  EXPECT_NE(TestServer_Find(TestServer_Commands(TestServer_Frame()), svc_serverinfo), nullptr);
}

// A client whose reliable message overflowed is dropped; it is told so, rather
// than left waiting on a connection that nobody reads any more.
TEST(Server, AClientDroppedForOverflowIsToldTheGameIsOver) {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_SignOn();
  server_client* client = TestServer_Client();
  ASSERT_EQ(client->spawned, 1);
  client->message.overflowed = 1;
  const std::vector<test_message> sent = TestServer_Frame();
  EXPECT_EQ(client->active, 0);
  EXPECT_NE(TestServer_Find(TestServer_Commands(sent), svc_disconnect), nullptr);
}
