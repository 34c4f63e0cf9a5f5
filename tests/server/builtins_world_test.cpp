// The built-ins that act on the world and the server, run on the sample level:
// precaching, models and bounds, traces, dropping to the floor, walking, aiming,
// light styles, prints and command text to clients and the message writers.
#include "server/builtins_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cvar.h"
#include "host/host.h"
#include "render/model.h"
#include "server/builtins.h"
#include "server/ed_parse.h"
#include "server/edict.h"
#include "server/exec.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/support/fatal.h"
#include "tests/support/server_support.h"
#include "tests/support/vm_support.h"
#include "tools/kit/world_sample.h"

namespace {

// The sample level running, with the world as self. Run-time errors print and
// exit with TEST_HOST_ERROR_STATUS.
void Start() {
  test_host_error_jump = nullptr;
  TestServer_StartEngine();
  SpawnServer("start");
  ASSERT_EQ(sv.active, 1);
  pr.global_struct->self = 0;
}

edict* Spawned(const vector3& origin, const vector3& mins, const vector3& maxs) {
  edict* e = ED_Alloc();
  e->v.solid = SOLID_SLIDEBOX;
  e->v.origin = origin;
  G_PARM_INT(0) = EDICT_TO_PROG(e);
  G_PARM_VECTOR(1) = mins;
  G_PARM_VECTOR(2) = maxs;
  PF_set_size();
  return e;
}

prog_string Text(const std::string& text) { return PR_SetString(ED_CopyStringToHunk(text.c_str())); }

#define EXPECT_RUNTIME_ERROR(statement, message)          \
  EXPECT_EXIT_PRINTING(statement, TEST_HOST_ERROR_STATUS, \
                       std::string(message) + "\nHost_Error: Program error\n")

}  // namespace

TEST(BuiltinsWorld, PrecacheFillsEveryEntryAfterTheEmptyOne) {
  Start();
  sv.state = SERVER_LOADING;
  // Index 0 holds the empty name: 255 sounds fit, the 256th overflows.
  for (int i = 1; i < MAX_SOUNDS; ++i) {
    G_PARM_INT(0) = Text("s" + std::to_string(i));
    PF_precache_sound();
    ASSERT_STREQ(sv.sound_precache[i], ("s" + std::to_string(i)).c_str());
  }
  G_PARM_INT(0) = Text("s7");  // already there: nothing to do
  PF_precache_sound();
  EXPECT_STREQ(PR_GetString(G_INT(OFS_RETURN)), "s7");
  G_PARM_INT(0) = Text("x");
  EXPECT_RUNTIME_ERROR(PF_precache_sound(), "PF_precache_sound: overflow");

  // Models: 0 empty, 1 the world, 2 and 3 its doors, then the program's; a name in
  // the list succeeds at any count without loading.
  G_PARM_INT(0) = Text("*1");
  PF_precache_model();
  EXPECT_STREQ(sv.model_precache[2], "*1");
  for (const char* bad : {"", " x", "\x80x"}) {
    G_PARM_INT(0) = Text(bad);
    EXPECT_RUNTIME_ERROR(PF_precache_model(), "Bad string");
  }
  sv.state = SERVER_ACTIVE;
  G_PARM_INT(0) = Text("q");
  EXPECT_RUNTIME_ERROR(PF_precache_sound(), "PF_Precache_*: Precache can only be done in spawn functions");
}

TEST(BuiltinsWorld, ModelsAndBounds) {
  Start();
  edict* e = ED_Alloc();
  G_PARM_INT(0) = EDICT_TO_PROG(e);
  G_PARM_INT(1) = Text("*2");
  PF_set_model();
  EXPECT_EQ(e->v.model_index, 3.0f);
  EXPECT_EQ(e->v.mins.x, sv.models[3]->mins.x);
  EXPECT_EQ(e->v.size.z, sv.models[3]->maxs.z - sv.models[3]->mins.z);
  G_PARM_INT(1) = Text("progs/none.mdl");
  EXPECT_RUNTIME_ERROR(PF_set_model(), "no precache: progs/none.mdl\n");
  G_PARM_VECTOR(1) = {0, 0, 1};
  G_PARM_VECTOR(2) = {0, 0, 0};
  EXPECT_RUNTIME_ERROR(PF_set_size(), "backwards mins/maxs");
}

TEST(BuiltinsWorld, TraceLineSetsTheTraceGlobals) {
  Start();
  edict* target = Spawned({300, 256, 64}, {-8, -8, -8}, {8, 8, 8});
  edict* shooter = Spawned({100, 256, 64}, {-8, -8, -8}, {8, 8, 8});
  G_PARM_VECTOR(0) = {100, 256, 64};
  G_PARM_VECTOR(1) = {400, 256, 64};
  G_PARM_FLOAT(2) = 0;
  G_PARM_INT(3) = EDICT_TO_PROG(shooter);
  PF_trace_line();
  const program_globals& g = *pr.global_struct;
  EXPECT_EQ(g.trace_entity, EDICT_TO_PROG(target));
  EXPECT_NEAR(g.trace_end_position.x, 292 - 0.03125, 0.001);
  EXPECT_EQ(g.trace_plane_normal.x, -1.0f);
  EXPECT_EQ(g.trace_in_open, 1.0f);
  EXPECT_EQ(g.trace_all_solid, 0.0f);
  G_PARM_FLOAT(2) = 1;  // no monsters
  PF_trace_line();
  EXPECT_EQ(g.trace_fraction, 1.0f);
  EXPECT_EQ(g.trace_entity, 0);  // the world when nothing is hit

  G_PARM_VECTOR(0) = {1280, 1024, 20};
  PF_point_contents();
  EXPECT_EQ(G_FLOAT(OFS_RETURN), -3.0f);
}

TEST(BuiltinsWorld, DropToFloorAndWalk) {
  Start();
  edict* e = Spawned({256, 256, 100}, {-16, -16, -24}, {16, 16, 32});
  pr.global_struct->self = EDICT_TO_PROG(e);
  // In mid-air without fly or swim it cannot walk.
  G_PARM_FLOAT(0) = 0;
  G_PARM_FLOAT(1) = 10;
  PF_walk_move();
  EXPECT_EQ(G_FLOAT(OFS_RETURN), 0.0f);
  EXPECT_EQ(e->v.origin.x, 256.0f);

  PF_drop_to_floor();
  EXPECT_EQ(G_FLOAT(OFS_RETURN), 1.0f);
  EXPECT_NEAR(e->v.origin.z, 24.03125, 0.001);
  EXPECT_TRUE(static_cast<int>(e->v.flags) & FL_ONGROUND);
  EXPECT_EQ(e->v.ground_entity, 0);
  G_PARM_INT(0) = EDICT_TO_PROG(e);
  PF_check_bottom();
  EXPECT_EQ(G_FLOAT(OFS_RETURN), 1.0f);

  // On the ground it walks east.
  G_PARM_FLOAT(0) = 0;
  G_PARM_FLOAT(1) = 10;
  PF_walk_move();
  EXPECT_EQ(G_FLOAT(OFS_RETURN), 1.0f);
  EXPECT_NEAR(e->v.origin.x, 266, 0.001);
  // Into the wall it does not.
  e->v.origin = {20, 256, e->v.origin.z};
  G_PARM_FLOAT(0) = 180;
  PF_walk_move();
  EXPECT_EQ(G_FLOAT(OFS_RETURN), 0.0f);
  EXPECT_EQ(e->v.origin.x, 20.0f);
  EXPECT_EQ(pr.global_struct->self, EDICT_TO_PROG(e));

  // Over the void nothing is below within reach.
  edict* high = Spawned({256, 256, 180}, {-16, -16, -24}, {16, 16, 0});
  high->v.origin.z = -1000;
  pr.global_struct->self = EDICT_TO_PROG(high);
  PF_drop_to_floor();
  EXPECT_EQ(G_FLOAT(OFS_RETURN), 0.0f);
}

TEST(BuiltinsWorld, AimWithoutATargetIsForward) {
  Start();
  edict* e = Spawned({100, 256, 40}, {-16, -16, -24}, {16, 16, 32});
  pr.global_struct->forward = {1, 0, 0};
  G_PARM_INT(0) = EDICT_TO_PROG(e);
  PF_aim();
  EXPECT_EQ(G_VECTOR(OFS_RETURN).x, 1.0f);
  EXPECT_EQ(G_VECTOR(OFS_RETURN).y, 0.0f);
  // A target a little off the line, inside the cone, draws the aim up to it.
  edict* target = Spawned({400, 280, 60}, {-16, -16, -24}, {16, 16, 32});
  target->v.take_damage = 2;
  G_PARM_INT(0) = EDICT_TO_PROG(e);
  PF_aim();
  const vector3 aim = G_VECTOR(OFS_RETURN);
  EXPECT_GT(aim.z, 0.0f);
  EXPECT_NEAR(aim.x * aim.x + aim.y * aim.y + aim.z * aim.z, 1.0, 0.001);
}

TEST(BuiltinsWorld, LightStyles) {
  Start();
  TestServer_SignOn();
  G_PARM_FLOAT(0) = 5;
  G_PARM_INT(1) = Text("abc");
  PF_light_style();
  EXPECT_STREQ(sv.light_styles[5], "abc");
  const std::vector<test_command> sent = TestServer_Commands(TestServer_Frame());
  const test_command* style = TestServer_Find(sent, svc_lightstyle);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->numbers[0], 5);
  EXPECT_EQ(style->texts[0], "abc");
  for (float bad : {64.0f, -1.0f}) {
    G_PARM_FLOAT(0) = bad;
    EXPECT_RUNTIME_ERROR(PF_light_style(),
                         "light style " + std::to_string(static_cast<int>(bad)) + " outside 0-63");
  }
}

TEST(BuiltinsWorld, PrintsAndCommandsToClients) {
  Start();
  TestServer_SignOn();
  const prog_string hello = Text("hello");
  G_PARM_INT(0) = EDICT_TO_PROG(EDICT_NUM(1));
  G_PARM_INT(1) = hello;
  pr.argument_count = 2;
  PF_client_print();
  PF_center_print();
  PF_stuff_command();
  G_PARM_INT(0) = hello;
  pr.argument_count = 1;
  PF_broadcast_print();
  std::vector<test_message> messages = TestServer_Frame();
  std::vector<test_command> sent;
  for (const test_message& m : messages)
    if (m.channel == 1) sent.insert(sent.end(), m.commands.begin(), m.commands.end());
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].code, svc_print);
  EXPECT_EQ(sent[1].code, svc_centerprint);
  EXPECT_EQ(sent[2].code, svc_stufftext);
  EXPECT_EQ(sent[3].code, svc_print);
  for (const test_command& c : sent) EXPECT_EQ(c.texts[0], "hello");

  // The world is no client.
  G_PARM_INT(0) = 0;
  G_PARM_INT(1) = hello;
  pr.argument_count = 2;
  testing::internal::CaptureStdout();
  PF_client_print();
  // Before sign-on a print also redraws the screen, which may load its pictures.
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::StartsWith("tried to sprint to a non-client\n"));
  EXPECT_RUNTIME_ERROR(PF_stuff_command(), "Parm 0 not a client");
  EXPECT_RUNTIME_ERROR(PF_set_spawn_parms(), "Entity is not a client");
  G_PARM_INT(0) = EDICT_TO_PROG(EDICT_NUM(1));
  PF_set_spawn_parms();
  EXPECT_EQ(pr.global_struct->spawn_parms[0], 100.0f);
}

// Edicts past the game's clients are ordinary entities even within the client
// limit, and a slot whose client has not connected has no message storage: to
// each of them prints go to the console and the rest are run-time errors.
namespace {

struct no_client_case {
  const char* name;
  bool signed_on;
  int edict;
};
const no_client_case no_client_cases[] = {
    {"World", true, 0},
    {"FirstEntityPastTheOneClient", true, 2},
    {"EntityAtTheClientLimit", true, 4},
    {"ClientEdictBeforeItsClientConnects", false, 1},
};

void PrintTo(const no_client_case& c, std::ostream* out) { *out << c.name; }

class PrintsToNoClient : public testing::TestWithParam<no_client_case> {};

}  // namespace

TEST_P(PrintsToNoClient, PrintToTheConsoleAndTheRestAreErrors) {
  const no_client_case& c = GetParam();
  Start();
  if (c.signed_on) TestServer_SignOn();
  ASSERT_EQ(svs.max_clients, 1);
  ASSERT_GE(svs.client_limit, c.edict);
  while (sv.num_edicts <= c.edict) ED_Alloc();
  const prog_entity target = EDICT_TO_PROG(EDICT_NUM(c.edict));
  G_PARM_INT(0) = target;
  G_PARM_INT(1) = Text("hello");
  pr.argument_count = 2;
  for (void (*print)() : {PF_client_print, PF_center_print}) {
    testing::internal::CaptureStdout();
    print();
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::StartsWith("tried to sprint to a non-client\n"));
  }
  if (c.signed_on) {
    // Nothing reached the one client.
    std::vector<test_command> sent = TestServer_Commands(TestServer_Frame());
    EXPECT_EQ(TestServer_Find(sent, svc_print), nullptr);
    EXPECT_EQ(TestServer_Find(sent, svc_centerprint), nullptr);
  }
  G_PARM_INT(0) = target;
  EXPECT_RUNTIME_ERROR(PF_stuff_command(), "Parm 0 not a client");
  EXPECT_RUNTIME_ERROR(PF_set_spawn_parms(), "Entity is not a client");
  pr.global_struct->message_entity = target;
  G_PARM_FLOAT(0) = 1;
  G_PARM_FLOAT(1) = svc_killedmonster;
  EXPECT_RUNTIME_ERROR(PF_write_byte(), "WriteDest: not a client");
}

INSTANTIATE_TEST_SUITE_P(BuiltinsWorld, PrintsToNoClient, testing::ValuesIn(no_client_cases),
                         [](const testing::TestParamInfo<no_client_case>& info) { return info.param.name; });

TEST(BuiltinsWorld, MessageWriters) {
  Start();
  TestServer_SignOn();
  pr.global_struct->message_entity = EDICT_TO_PROG(EDICT_NUM(1));
  G_PARM_FLOAT(0) = 1;  // the one client's reliable message
  G_PARM_FLOAT(1) = svc_killedmonster;
  PF_write_byte();
  G_PARM_FLOAT(0) = 2;  // the reliable datagram, to all
  G_PARM_FLOAT(1) = svc_foundsecret;
  PF_write_byte();
  G_PARM_FLOAT(0) = 0;  // this frame's datagram
  PF_write_byte();
  EXPECT_EQ(sv.datagram.length, 1);
  const int signon = sv.signon.length;
  G_PARM_FLOAT(0) = 3;
  G_PARM_FLOAT(1) = 1000;
  PF_write_short();
  EXPECT_EQ(sv.signon.length, signon + 2);
  std::vector<test_command> sent = TestServer_Commands(TestServer_Frame());
  EXPECT_NE(TestServer_Find(sent, svc_killedmonster), nullptr);
  EXPECT_NE(TestServer_Find(sent, svc_foundsecret), nullptr);

  G_PARM_FLOAT(0) = 4;
  EXPECT_RUNTIME_ERROR(PF_write_byte(), "WriteDest: bad destination");
  G_PARM_FLOAT(0) = 1;
  pr.global_struct->message_entity = 0;
  EXPECT_RUNTIME_ERROR(PF_write_byte(), "WriteDest: not a client");
}

TEST(BuiltinsWorld, StaticEntitiesAndSounds) {
  Start();
  sv.state = SERVER_LOADING;
  G_PARM_INT(0) = Text("misc/hum.wav");
  PF_precache_sound();
  const int signon = sv.signon.length;
  G_PARM_VECTOR(0) = {8, 16, 24};
  G_PARM_INT(1) = Text("misc/hum.wav");
  G_PARM_FLOAT(2) = 0.5f;
  G_PARM_FLOAT(3) = 3;
  PF_ambient_sound();
  const std::vector<unsigned char> bytes(sv.signon.data + signon, sv.signon.data + sv.signon.length);
  EXPECT_EQ(bytes, (std::vector<unsigned char>{svc_spawnstaticsound, 64, 0, 128, 0, 192, 0, 1, 127, 192}));
  // An attenuation of 4 and a volume above 1 are held at the byte's end.
  G_PARM_FLOAT(2) = 2;
  G_PARM_FLOAT(3) = 4;
  PF_ambient_sound();
  EXPECT_EQ(sv.signon.data[sv.signon.length - 2], 255);
  EXPECT_EQ(sv.signon.data[sv.signon.length - 1], 255);
  G_PARM_INT(1) = Text("misc/none.wav");
  testing::internal::CaptureStdout();
  PF_ambient_sound();
  EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::StartsWith("no precache: misc/none.wav\n"));

  edict* e = ED_Alloc();
  e->v.model = Text("*1");
  e->v.origin = {1, 2, 3};
  G_PARM_INT(0) = EDICT_TO_PROG(e);
  PF_make_static();
  EXPECT_EQ(sv.signon.data[sv.signon.length - 14], svc_spawnstatic);
  EXPECT_EQ(sv.signon.data[sv.signon.length - 13], 2);
  EXPECT_EQ(e->free, 1);
}

TEST(BuiltinsWorld, CheckClientFindsAPlayerThatMaySeeSelf) {
  Start();
  TestServer_SignOn();
  edict* player = EDICT_NUM(1);
  edict* monster = Spawned({400, 300, 40}, {-16, -16, -24}, {16, 16, 32});
  pr.global_struct->self = EDICT_TO_PROG(monster);
  PF_check_client();
  EXPECT_EQ(G_INT(OFS_RETURN), EDICT_TO_PROG(player));
  EXPECT_EQ(sv.last_check_client, 1);
  // Inside solid rock the monster's eye is in leaf 0, which sees nothing.
  monster->v.origin = {256, 256, -100};
  PF_check_client();
  EXPECT_EQ(G_INT(OFS_RETURN), 0);
  // A dead player is nobody's target.
  monster->v.origin = {400, 300, 40};
  player->v.health = 0;
  PF_check_client();
  EXPECT_EQ(G_INT(OFS_RETURN), 0);
}
