// Server-side client input: which command texts a client may run, the reading of
// move messages (buttons, impulse, pings, refused values, cut-short moves), moves
// read but not applied while a one-client game has the console up, air control,
// swimming, friction at a drop-off, a dead player, and the ideal pitch.
#include "server/server_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "client/client_input.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/keys.h"
#include "core/msg.h"
#include "host/host.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/physics.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/support/physics_support.h"
#include "tests/support/server_support.h"
#include "tests/support/vm_support.h"
#include "tools/kit/world_physics.h"

namespace {

// The origin height the tests give a player standing on the floor of the kit worlds, together with
// FL_ONGROUND.
constexpr float FLOOR_Z = 24.03125f;

int runs;
// Registered as the handler so the listed names exist as commands; the cases check only whether a
// text may run.
void CountRun() { ++runs; }

// One message from the test client, built by `write`.
struct client_message {
  // sizebuf over data with length 0 and capacity 256, so the writes below fill data from its
  // start.
  byte data[256];
  sizebuf buffer{0, 0, data, sizeof(data), 0};
};

// Writes a move in the order the server reads it: code, time, pitch 0, yaw, roll 0, the three
// moves as shorts, buttons and impulse.
void WriteMove(sizebuf* b, float time, float yaw, int forward, int side, int up, int buttons, int impulse) {
  MSG_WriteByte(b, clc_move);
  MSG_WriteFloat(b, time);
  MSG_WriteAngle(b, 0);
  MSG_WriteAngle(b, yaw);
  MSG_WriteAngle(b, 0);
  MSG_WriteShort(b, forward);
  MSG_WriteShort(b, side);
  MSG_WriteShort(b, up);
  MSG_WriteByte(b, buttons);
  MSG_WriteByte(b, impulse);
}

// Sending must report 1, or the test stops here.
void Send(const sizebuf& b) { ASSERT_EQ(NET_SendUnreliable(test_client_socket, &b), 1); }

// The sample game with the test client signed on, in a one-client game.
edict* SignedOn() {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_SignOn();
  EXPECT_EQ(TestServer_Client()->spawned, 1);
  return EDICT_NUM(1);
}

// A physics world with a player edict that is the host's current client's.
edict* PhysicsPlayer(const kit_world_desc& world, const vector3& origin) {
  // The current client's last move is zeroed so SV_ClientThink starts from no input, and sv_player
  // is the edict it moves.
  TestPhysics_Start(world);
  host_globals.current_client = svs.clients;
  std::memset(&svs.clients->last_command, 0, sizeof(move_command));
  sv_player = TestPhysics_Player(origin);
  return sv_player;
}

}  // namespace

TEST(ClientInput, OnlyTheWholeFirstWordOfAListedCommandRuns) {
  TestVM_Start(kit_program().Build());
  for (const char* name : {"status", "pause", "say", "spawn"}) Cmd_AddCommand(name, CountRun);
  // A listed name must be a listed command word, not whatever else carries that name: an alias
  // "god" and a variable "notarget" are both refused, as is "quit", registered but not listed.
  Cmd_ExecuteLine("alias god echo", COMMAND_FROM_LOCAL);  // an alias named like a listed command
  static console_variable notarget{"notarget", "0"};
  Cvar_RegisterVariable(&notarget);  // and a variable
  Cmd_AddCommand("quit", CountRun);  // registered, not listed

  // The cases show that the first word is matched whole and without regard to case, that leading
  // spaces are skipped, and that prefixes, longer words and split words are refused.
  const struct {
    const char* text;
    int allowed;
  } cases[] = {
      {"status", 1},      {"STATUS", 1},     {"Status 1 2", 1},  {"  say hello there", 1},
      {"spawn 1 2 3", 1}, {"pause", 1},      {"statusx", 0},     {"pausable 0", 0},
      {"sta", 0},         {"", 0},           {"\n", 0},          {"quit", 0},
      {"god", 0},         {"notarget 1", 0}, {"say_team hi", 0}, {"stat us", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SV_ClientMayRun(c.text), c.allowed) << '"' << c.text << '"';
}

TEST(ClientInput, RefusedCommandTextIsOnlyReported) {
  SignedOn();
  // developer 1 is set so the refused text is reported in the captured output.
  Cvar_Set("developer", "1");
  Cvar_Set("sv_gravity", "800");
  client_message m;
  MSG_WriteByte(&m.buffer, clc_command);
  MSG_WriteString(&m.buffer, "sv_gravity 100");
  // A nop after the command, so the message goes on after the refused text.
  MSG_WriteByte(&m.buffer, clc_nop);
  Send(m.buffer);
  testing::internal::CaptureStdout();
  TestServer_Frame();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" tried to sv_gravity 100\n"), std::string::npos) << out;
  // The refused command has no effect: gravity stays 800 and the client stays connected.
  EXPECT_EQ(sv_gravity.value, 800.0f);
  EXPECT_EQ(TestServer_Client()->active, 1);
}

TEST(ClientInput, MoveMessageFields) {
  edict* player = SignedOn();
  server_client* client = TestServer_Client();
  const int pings = client->ping_count;
  client_message m;
  // A time 0.25 before the server's puts a ping near 0.25 in the next slot; buttons 3 sets
  // button_0 and button_2.
  WriteMove(&m.buffer, static_cast<float>(sv.time) - 0.25f, 90, 200, -350, 100, 3, 7);
  Send(m.buffer);
  TestServer_Frame();
  EXPECT_EQ(client->last_command.forward_move, 200.0f);
  EXPECT_EQ(client->last_command.side_move, -350.0f);
  EXPECT_EQ(client->last_command.up_move, 100.0f);
  EXPECT_EQ(player->v.view_angle.y, 90.0f);
  EXPECT_EQ(player->v.button_0, 1.0f);
  EXPECT_EQ(player->v.button_2, 1.0f);
  EXPECT_EQ(player->v.impulse, 7.0f);
  EXPECT_EQ(client->ping_count, pings + 1);
  EXPECT_NEAR(client->ping_times[pings % NUM_PING_TIMES], 0.25f, 0.2f);

  // An impulse of 0 leaves the last one; buttons clear.
  client_message again;
  WriteMove(&again.buffer, static_cast<float>(sv.time), 90, 0, 0, 0, 0, 0);
  Send(again.buffer);
  TestServer_Frame();
  EXPECT_EQ(player->v.impulse, 7.0f);
  EXPECT_EQ(player->v.button_0, 0.0f);
  EXPECT_EQ(player->v.button_2, 0.0f);
}

TEST(ClientInput, MoveWithABadTimeIsRefused) {
  edict* player = SignedOn();
  server_client* client = TestServer_Client();
  const int pings = client->ping_count;
  // A NaN or infinite time refuses the whole move: nothing is applied and no ping is recorded, but
  // the client stays.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    client_message m;
    WriteMove(&m.buffer, bad, 45, 300, 0, 0, 1, 9);
    Send(m.buffer);
    TestServer_Frame();
    EXPECT_EQ(client->active, 1);
    EXPECT_EQ(client->last_command.forward_move, 0.0f);
    EXPECT_EQ(player->v.impulse, 0.0f);
    EXPECT_EQ(client->ping_count, pings);
  }
}

TEST(ClientInput, CutShortMoveDropsTheClientUnapplied) {
  SignedOn();
  server_client* client = TestServer_Client();
  client_message m;
  WriteMove(&m.buffer, 1, 45, 300, 0, 0, 1, 9);
  m.buffer.length -= 3;  // the up move's second byte, the buttons and the impulse are missing
  Send(m.buffer);
  testing::internal::CaptureStdout();
  TestServer_Frame();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("SV_ReadClientMessage: badread\n"), std::string::npos) << out;
  EXPECT_EQ(client->active, 0);
  EXPECT_EQ(client->last_command.forward_move, 0.0f);
}

// The client is dropped after the message with this code; what was printed.
static std::string DroppedBy(int code) {
  SignedOn();
  client_message m;
  MSG_WriteByte(&m.buffer, code);
  Send(m.buffer);
  testing::internal::CaptureStdout();
  TestServer_Frame();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(TestServer_Client()->active, 0) << code;
  return out;
}

TEST(ClientInput, DisconnectDropsQuietly) {
  const std::string out = DroppedBy(clc_disconnect);
  // A disconnect drops the client without a read error being printed.
  EXPECT_EQ(out.find("SV_ReadClientMessage"), std::string::npos) << out;
}

TEST(ClientInput, UnknownCodeDrops) {
  EXPECT_NE(DroppedBy(99).find("SV_ReadClientMessage: unknown command char\n"), std::string::npos);
}

TEST(ClientInput, ConsoleUpInAOneClientGameReadsButDoesNotMove) {
  edict* player = SignedOn();
  const vector3 start = player->v.origin;
  // With the console up in a one-client game, moves are read into last_command but do not move the
  // player.
  key_dest = key_console;
  for (int i = 0; i < 3; ++i) {
    client_message m;
    WriteMove(&m.buffer, static_cast<float>(sv.time), 0, 200, 0, 0, 0, 0);
    Send(m.buffer);
    TestServer_Frame();
  }
  EXPECT_EQ(TestServer_Client()->last_command.forward_move, 200.0f);
  EXPECT_EQ(player->v.velocity.x, 0.0f);
  EXPECT_EQ(player->v.origin.x, start.x);

  key_dest = key_game;
  TestServer_Frame();  // the last move repeats
  EXPECT_GT(player->v.velocity.x, 0.0f);
  EXPECT_GT(player->v.origin.x, start.x);
}

TEST(ClientInput, AirControlGainsAtMost30) {
  edict* player = PhysicsPlayer(Kit_PhysicsRoom(), {256, 256, 128});
  svs.clients->last_command.forward_move = 320;
  player->v.view_angle = {0, 0, 0};
  SV_ClientThink();
  // 320 forward in the air adds speed along the wish only up to 30.
  EXPECT_FLOAT_EQ(player->v.velocity.x, 30);
  SV_ClientThink();
  // Already moving 30 along the wish, the second think adds nothing.
  EXPECT_FLOAT_EQ(player->v.velocity.x, 30);
  // Already faster along the wish: nothing is added, nothing taken.
  player->v.velocity = {250, 0, 0};
  SV_ClientThink();
  EXPECT_FLOAT_EQ(player->v.velocity.x, 250);
}

TEST(ClientInput, GroundAcceleration) {
  edict* player = PhysicsPlayer(Kit_PhysicsRoom(), {256, 256, FLOOR_Z});
  player->v.flags = FL_ONGROUND;
  svs.clients->last_command.forward_move = 320;
  SV_ClientThink();
  EXPECT_FLOAT_EQ(player->v.velocity.x, 320);  // 10 x 0.1 x 320, up to the wish speed
  svs.clients->last_command.forward_move = -1000;
  SV_ClientThink();  // friction leaves 192, then 320 the other way ("sv_maxspeed" caps the wish)
  EXPECT_FLOAT_EQ(player->v.velocity.x, -128);
}

TEST(ClientInput, FrictionDoublesAtALedge) {
  // The player stands on the ledge, first well back at x 64, then 8 short of the edge.
  PhysicsPlayer(Kit_PhysicsLedge(), {64, 256, KIT_PHYSICS_LEDGE_HEIGHT + FLOOR_Z});
  const struct {
    float x;
    float speed;
  } cases[] = {{64, 60}, {KIT_PHYSICS_EDGE_X - 8.0f, 20}};
  for (const auto& c : cases) {
    edict* p = sv_player;
    p->v.origin.x = c.x;
    SV_LinkEdict(p, 0);
    p->v.flags = FL_ONGROUND;
    p->v.velocity = {100, 0, 0};
    SV_ClientThink();
    EXPECT_FLOAT_EQ(p->v.velocity.x, c.speed) << c.x;
  }
}

TEST(ClientInput, SwimmingAtRestSinks) {
  edict* player = PhysicsPlayer(Kit_PhysicsPool(), {256, 256, FLOOR_Z});
  // Fully under water with no input, the player sinks at 42 a frame.
  player->v.water_level = 3;
  SV_ClientThink();
  EXPECT_EQ(player->v.velocity.x, 0.0f);
  EXPECT_FLOAT_EQ(player->v.velocity.z, -42);
  // Water friction takes 40% a frame from what was gained, then the wish tops it up.
  SV_ClientThink();
  EXPECT_FLOAT_EQ(player->v.velocity.z, -42);
}

TEST(ClientInput, DeadPlayerOnlyLosesPunch) {
  edict* player = PhysicsPlayer(Kit_PhysicsRoom(), {256, 256, FLOOR_Z});
  player->v.flags = FL_ONGROUND;
  player->v.health = 0;
  // The punch shrinks by 1 along its length, 5 to 4, so each part scales by 0.8: (2.4, 3.2).
  player->v.punch_angle = {3, 4, 0};  // length 5, less 10 x 0.1
  svs.clients->last_command.forward_move = 320;
  SV_ClientThink();
  EXPECT_FLOAT_EQ(player->v.punch_angle.x, 2.4f);
  EXPECT_FLOAT_EQ(player->v.punch_angle.y, 3.2f);
  // Though forward_move is 320, a dead player gains no velocity.
  EXPECT_EQ(player->v.velocity.x, 0.0f);
}

TEST(ClientInput, IdealPitch) {
  // Facing the stairs from where the first sample falls short of them and the
  // rest land on five risers of 8 each.
  edict* player = PhysicsPlayer(Kit_PhysicsStairs(), {KIT_PHYSICS_EDGE_X - 42.0f, 256, FLOOR_Z});
  const struct {
    const char* what;
    float yaw;
    int on_ground;
    float before;
    float after;
  } cases[] = {
      {"up the stairs", 0, 1, 99, -6.4f},
      {"away, on flat floor", 180, 1, 99, 0},
      {"in the air: unchanged", 0, 0, 99, 99},
  };
  // Each case sets the facing, the ground flag and a marker value, so an unchanged 99 shows the
  // pitch was left as it was.
  for (const auto& c : cases) {
    player->v.angles = {0, c.yaw, 0};
    player->v.flags = c.on_ground ? FL_ONGROUND : 0;
    player->v.ideal_pitch = c.before;
    SV_SetIdealPitch(player);
    EXPECT_FLOAT_EQ(player->v.ideal_pitch, c.after) << c.what;
  }
  // Facing a wall close by: unchanged.
  player->v.origin.x = 40;
  player->v.angles = {0, 180, 0};
  player->v.flags = FL_ONGROUND;
  player->v.ideal_pitch = 99;
  SV_SetIdealPitch(player);
  EXPECT_EQ(player->v.ideal_pitch, 99.0f);
}

TEST(ClientInput, MalformedMessagesEndCleanly) {
  edict* player = PhysicsPlayer(Kit_PhysicsRoom(), {256, 256, 128});
  server_client* client = svs.clients;
  // SV_ReadClientCommands reads from the host's current client, set up by PhysicsPlayer; it
  // returns 1 when a message ends cleanly and 0 when it is cut short or has an unknown code.
  client->active = 1;
  std::strcpy(client->name, "tester");
  const struct {
    const char* what;
    std::vector<unsigned char> bytes;
    int result;
  } cases[] = {
      {"empty", {}, 1},
      {"a lone move code", {clc_move}, 0},
      {"a move missing its impulse", {clc_move, 0, 0, 0x80, 0x3F, 0, 64, 0, 0x10, 0, 0, 0, 0, 0, 1}, 0},
      {"a command text cut short", {clc_command, 's', 't', 'a'}, 0},
      {"nops, then an end byte, then rubbish", {clc_nop, clc_nop, 0xFF, 0x42}, 1},
      {"an unknown code", {0x42}, 0},
      {"a negative code", {0x80}, 0},
  };
  // network_message is pointed at this storage for each case, and MSG_StartReading begins reading
  // at its start.
  static byte storage[NETWORK_MESSAGE_SIZE];
  for (const auto& c : cases) {
    network_message.data = storage;
    network_message.capacity = sizeof(storage);
    if (!c.bytes.empty()) std::memcpy(storage, c.bytes.data(), c.bytes.size());
    network_message.length = static_cast<int>(c.bytes.size());
    MSG_StartReading();
    EXPECT_EQ(SV_ReadClientCommands(), c.result) << c.what;
    // No case's move reaches last_command: each is cut short before its end.
    EXPECT_EQ(client->last_command.forward_move, 0.0f) << c.what;
  }
  EXPECT_EQ(player->v.impulse, 0.0f);
}

TEST(ClientInput, ConsoleUpInAGameOfSeveralClientsStillMoves) {
  // With four clients allowed, the console being up does not stop moves.
  TestServer_StartEngine({}, {"-listen", "4"});
  SpawnServer("start");
  TestServer_SignOn();
  edict* player = EDICT_NUM(1);
  key_dest = key_console;
  client_message m;
  WriteMove(&m.buffer, static_cast<float>(sv.time), 0, 200, 0, 0, 0, 0);
  Send(m.buffer);
  TestServer_Frame();
  EXPECT_GT(player->v.velocity.x, 0.0f);
}

TEST(ClientInput, WaterJumpCarriesTheJumpDirection) {
  edict* player = PhysicsPlayer(Kit_PhysicsPool(), {256, 256, FLOOR_Z});
  // While FL_WATERJUMP holds, the horizontal velocity comes from move_direction, the upward 225 is
  // kept, and the flag stays.
  player->v.flags = FL_WATERJUMP;
  player->v.water_level = 2;
  player->v.move_direction = {150, -50, 0};
  player->v.velocity = {0, 0, 225};
  player->v.teleport_time = static_cast<float>(sv.time + 2);
  SV_ClientThink();
  EXPECT_EQ(player->v.velocity.x, 150.0f);
  EXPECT_EQ(player->v.velocity.y, -50.0f);
  EXPECT_EQ(player->v.velocity.z, 225.0f);
  EXPECT_TRUE(SaturateToInt(player->v.flags) & FL_WATERJUMP);
  // Its time over: the flag goes, this last frame still carried.
  player->v.teleport_time = static_cast<float>(sv.time - 1);
  SV_ClientThink();
  EXPECT_FALSE(SaturateToInt(player->v.flags) & FL_WATERJUMP);
  EXPECT_EQ(player->v.teleport_time, 0.0f);
  EXPECT_EQ(player->v.velocity.x, 150.0f);
}

TEST(ClientInput, NoclipFliesWhereTheViewPoints) {
  edict* player = PhysicsPlayer(Kit_PhysicsRoom(), {256, 256, 128});
  player->v.move_type = MOVETYPE_NOCLIP;
  // With yaw 90, forward points along +y, so 200 forward becomes y velocity and up_move becomes z.
  player->v.view_angle = {0, 90, 0};
  svs.clients->last_command.forward_move = 200;
  svs.clients->last_command.up_move = 100;
  SV_ClientThink();
  EXPECT_NEAR(player->v.velocity.x, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(player->v.velocity.y, 200);
  EXPECT_FLOAT_EQ(player->v.velocity.z, 100);
  // Physics moves it without collision, through the ceiling if need be.
  svs.clients->active = 1;
  player->v.velocity = {0, 0, 2000};
  SV_Physics_client(player, 1);
  EXPECT_FLOAT_EQ(player->v.origin.z, 328);
}
