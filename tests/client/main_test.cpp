// The client's core: interpolation and relinking of entities with the view entity
// shown only by the chase camera, each model flag's trail, dynamic lights, the
// reliable message's queueing and flow control, command forwarding, the sign-on
// replies, the disconnect datagram and the attract loop.
#include "client/client_main.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/chase.h"
#include "client/client.h"
#include "client/client_input.h"
#include "client/screen.h"
#include "client/view.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "core/text.h"
#include "host/host.h"
#include "net/net.h"
#include "render/particles.h"
#include "server/server.h"
#include "tests/support/client_support.h"
#include "tests/support/commands_support.h"

namespace {

// Each test gets a started client. MovingEntity sets up entity 1 between two messages, and Printed
// captures what an action writes to stdout.
class ClientMain : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    StartClient();
  }
  // Entity 1 with a model, updated by both of the last two messages (at 1.0 and
  // 1.1), from `from` to `to` on x.
  render_entity* MovingEntity(float from, float to, int flags = 0) {
    // A count of 2 puts entity 1 inside the range that gets linked.
    cl.entity_count = 2;
    cl.message_times[1] = 1.0;
    cl.message_times[0] = 1.1;
    render_entity* entity = &client_entities[1];
    entity->model = TestClient_Model("progs/thing.mdl", flags);
    // Stamped with the newest message's time, the entity counts as present in that message
    // (compare the stale stamp in the omitted-entity test).
    entity->message_time = cl.message_times[0];
    entity->message_origins[1][0] = from;
    entity->message_origins[0][0] = to;
    return entity;
  }
  static std::string Printed(void (*action)()) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(ClientMain, EntitiesAreInterpolatedUnlessTheyJumpFurtherThan100Units) {
  struct Case {
    float from, to, expected;
  };
  // At 1.05 the fraction is 0.5. For example 10 → -90 is a change of -100, giving 10 − 50 = -40; a
  // change of exactly 100 still interpolates, while ±101 snaps to the new value.
  const Case cases[] = {{0, 50, 25}, {0, 100, 50}, {0, 101, 101}, {0, -101, -101}, {10, -90, -40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    render_entity* entity = MovingEntity(c.from, c.to);
    cl.time = 1.05;
    CL_LinkVisibleEntities();
    EXPECT_FLOAT_EQ(entity->origin[0], c.expected);
    ASSERT_EQ(client_visible_entity_count, 1);
    EXPECT_EQ(client_visible_entities[0], entity);
  }
}

// Angles turn the short way round, across 0 in both directions, for entities and
// for the view of a demo.
TEST_F(ClientMain, AnglesAreInterpolatedTheShortWayRound) {
  struct Case {
    float from, to, fraction, expected;  // expected modulo 360
  };
  const Case cases[] = {
      {10, 350, 0.25f, 5},    {10, 350, 0.5f, 0},      {10, 350, 0.75f, 355}, {350, 10, 0.25f, 355},
      {350, 10, 0.5f, 0},     {350, 10, 0.75f, 5},     {0, 90, 0.5f, 45},     {90, 0, 0.25f, 67.5f},
      {-170, 170, 0.5f, 180}, {170, -170, 0.25f, 175},
  };
  // How far the angle is from the expected one, round the circle.
  auto off = [](float angle, float expected) {
    // For example, 355 against 5 gives fmod(350) = 350, which is more than 180, so the distance is
    // 10.
    const double d = std::fmod(std::fabs(static_cast<double>(angle) - expected), 360.0);
    return d > 180 ? 360 - d : d;
  };
  // A local server, cl_nolerp or a time demo would each turn interpolation off, so all three are
  // cleared.
  sv.active = 0;
  Cvar_Set("cl_nolerp", "0");
  cl_session.time_demo = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " at " << c.fraction);
    render_entity* entity = MovingEntity(0, 0);
    entity->force_link = 0;
    // With demo playback on, the view angles are also interpolated from the message view angles.
    cl_session.demo_playback = 1;
    for (int j = 0; j < 3; j++) {
      entity->message_angles[1][j] = c.from;
      entity->message_angles[0][j] = c.to;
      cl.message_view_angles[1][j] = c.from;
      cl.message_view_angles[0][j] = c.to;
    }
    // The span between the messages is 0.1, so this time makes the fraction equal c.fraction. For
    // example 10 → 350 at 0.25 takes the -20 short way and gives 5.
    cl.time = cl.message_times[1] + 0.1 * static_cast<double>(c.fraction);
    CL_LinkVisibleEntities();
    for (int j = 0; j < 3; j++) {
      EXPECT_LT(off(entity->angles[j], c.expected), 0.01) << "entity axis " << j << ": " << entity->angles[j];
      EXPECT_LT(off(cl.view_angles[j], c.expected), 0.01) << "view axis " << j << ": " << cl.view_angles[j];
    }
  }
  cl_session.demo_playback = 0;
}

TEST_F(ClientMain, NoInterpolationWithALocalServerNolerpOrATimeDemo) {
  // way 0 is a local server, way 1 is cl_nolerp and way 2 is a time demo. Each shows the newest
  // origin, 50, and moves the time up to 1.1.
  for (int way = 0; way < 3; way++) {
    SCOPED_TRACE(way);
    sv.active = way == 0;
    Cvar_Set("cl_nolerp", way == 1 ? "1" : "0");
    cl_session.time_demo = way == 2;
    render_entity* entity = MovingEntity(0, 50);
    cl.time = 1.05;
    CL_LinkVisibleEntities();
    EXPECT_FLOAT_EQ(entity->origin[0], 50);
    EXPECT_EQ(cl.time, 1.1) << "the client time follows the newest message";
  }
}

TEST_F(ClientMain, LerpFractionIsClampedAndSpansOverATenthAreShortened) {
  cl.message_times[1] = 1.0;
  // The span of 0.5 is over a tenth, so the older time becomes 1.5 − 0.1 = 1.4, and 1.45 gives
  // (1.45 − 1.4) / 0.1 = 0.5.
  cl.message_times[0] = 1.5;
  cl.time = 1.45;
  EXPECT_FLOAT_EQ(CL_ComputeLerpFraction(), 0.5f);
  EXPECT_NEAR(cl.message_times[1], 1.4, 1e-6);
  cl.time = 1.3;
  // A time before the older message gives 0 and is raised to 1.4. A time after the newest gives 1
  // and is lowered to 1.5.
  EXPECT_EQ(CL_ComputeLerpFraction(), 0.0f);
  EXPECT_NEAR(cl.time, 1.4, 1e-6) << "far behind: moved up to the older message";
  cl.time = 1.6;
  EXPECT_EQ(CL_ComputeLerpFraction(), 1.0f);
  EXPECT_DOUBLE_EQ(cl.time, 1.5);
}

TEST_F(ClientMain, EntityOmittedByTheNewestMessageDisappears) {
  render_entity* entity = MovingEntity(0, 10);
  // A stamp older than the newest message (1.1) means that message left the entity out, so its
  // model is cleared and it is not linked.
  entity->message_time = 1.0;
  cl.time = 1.1;
  CL_LinkVisibleEntities();
  EXPECT_EQ(entity->model, nullptr);
  EXPECT_EQ(client_visible_entity_count, 0);
}

TEST_F(ClientMain, ViewEntityIsDrawnOnlyWithTheChaseCamera) {
  Chase_RegisterVariables();
  struct chase_case {
    const char* chase;
    int view_entity;
    int visible;
  };
  // Entity 1 is the player's view entity: it is drawn only with chase on. Entity 2 is drawn either
  // way.
  const chase_case cases[] = {{"0", 1, 0}, {"1", 1, 1}, {"0", 2, 1}, {"1", 2, 1}};
  for (const chase_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "chase " << c.chase << " view " << c.view_entity);
    Cvar_Set("chase_active", c.chase);
    render_entity* entity = MovingEntity(0, 10);
    cl.view_entity = c.view_entity;
    cl.time = 1.1;
    CL_LinkVisibleEntities();
    ASSERT_EQ(client_visible_entity_count, c.visible);
    if (c.visible) {
      EXPECT_EQ(client_visible_entities[0], entity);
    }
  }
}

TEST_F(ClientMain, EachModelFlagLeavesItsOwnTrail) {
  R_SetupParticles();
  // A smoke ramp: the rocket and grenade cases take colours from different steps of it.
  const int* smoke = particle_ramp_3;
  struct trail_case {
    int flags;
    int kind;                  // of the particles
    std::vector<int> colours;  // those they may take
    int count;                 // over the 15 units moved
  };
  const trail_case cases[] = {
      {0x1, PARTICLE_FIRE, {smoke[0], smoke[1], smoke[2], smoke[3]}, 5},  // rocket
      {0x2, PARTICLE_FIRE, {smoke[2], smoke[3], smoke[4], smoke[5]}, 5},  // grenade
      {0x4, PARTICLE_GRAVITY, {67, 68, 69, 70}, 5},                       // blood
      {0x10, PARTICLE_STATIC, {52, 60}, 5},                               // tracer
      {0x20, PARTICLE_GRAVITY, {67, 68, 69, 70}, 3},                      // thinner blood
      {0x40, PARTICLE_STATIC, {230, 238}, 5},                             // tracer
      {0x80, PARTICLE_STATIC, {152, 153, 154, 155}, 5},                   // purple
      {0x4 | 0x10, PARTICLE_GRAVITY, {67, 68, 69, 70}, 5},                // the first flag in the order wins
      {0x20 | 0x10, PARTICLE_GRAVITY, {67, 68, 69, 70}, 3},
  };
  for (const trail_case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    // Particles are reset on each case so that only this entity's trail is counted.
    R_ResetParticles();
    render_entity* entity = MovingEntity(0, 30, c.flags);
    // The trail runs from the old origin of 0 to the interpolated 15.
    entity->origin[0] = 0;
    cl.time = 1.05;  // half way: 15 units on
    CL_LinkVisibleEntities();
    int count = 0;
    for (const particle* p = particle_active_list; p; p = p->next, count++) {
      EXPECT_EQ(p->kind, c.kind);
      EXPECT_THAT(c.colours, testing::Contains(static_cast<int>(p->colour)));
    }
    EXPECT_EQ(count, c.count);
  }
}

// Both effects on one entity share key 1, so a single light is made, with the bright radius of
// 400–431, 16 above the origin.
TEST_F(ClientMain, BrightAndMuzzleFlashGiveOneLightTheBrightOne) {
  render_entity* entity = MovingEntity(0, 0);
  entity->effects = EF_MUZZLEFLASH | EF_BRIGHTLIGHT;
  cl.time = 1.1;
  CL_LinkVisibleEntities();
  int lights = 0;
  for (const dynamic_light& light : client_dynamic_lights) {
    if (light.key != 1) continue;
    ++lights;
    EXPECT_GE(light.radius, 400);
    EXPECT_LE(light.radius, 431);
    EXPECT_EQ(light.origin.z, 16);
  }
  EXPECT_EQ(lights, 1);
}

TEST_F(ClientMain, DynamicLightsAreFoundByKeyThenByDeathThenLightZero) {
  cl.time = 10;
  // All lights are alive until 20. Light 5 holds key 7 and light 9 died at 5, before the time of
  // 10.
  for (dynamic_light& light : client_dynamic_lights) light.die_time = 20;
  client_dynamic_lights[5].key = 7;
  client_dynamic_lights[9].die_time = 5;
  // A matching key comes first, and the light is returned cleared. Key 0 matches nothing, so the
  // first dead light, 9, is taken. With none dead and no match, light 0 is used.
  EXPECT_EQ(CL_AllocateDynamicLight(7), &client_dynamic_lights[5]);
  EXPECT_EQ(client_dynamic_lights[5].die_time, 0) << "cleared";
  client_dynamic_lights[5].die_time = 20;
  EXPECT_EQ(CL_AllocateDynamicLight(0), &client_dynamic_lights[9]) << "key 0 matches no light";
  client_dynamic_lights[9].die_time = 20;
  EXPECT_EQ(CL_AllocateDynamicLight(3), &client_dynamic_lights[0]);
}

TEST_F(ClientMain, LightsDecayByTheFrameTimeAndStopAtZero) {
  cl.old_time = 1.0;
  cl.time = 1.5;
  // Radius 350 decaying at 300 per second over the 0.5 s frame gives 350 − 150 = 200. Radius 100
  // would go to -50 and is held at 0.
  client_dynamic_lights[0] = dynamic_light{{0, 0, 0}, 350, 2, 300, 0, 0};
  client_dynamic_lights[1] = dynamic_light{{0, 0, 0}, 100, 2, 300, 0, 0};
  CL_DecayDynamicLights();
  EXPECT_EQ(client_dynamic_lights[0].radius, 200);
  EXPECT_EQ(client_dynamic_lights[1].radius, 0);
}

TEST_F(ClientMain, CommandThatCannotBeSentNowIsSentLaterUnchanged) {
  Connect();
  CL_QueueServerCommand("first");
  CL_WriteToServer();
  // "first" went out, emptying the reliable buffer.
  EXPECT_EQ(cl_session.message.length, 0);
  // The server has not read "first" yet: the next reliable message must wait.
  CL_QueueServerCommand("say hello");
  const std::vector<unsigned char> queued = TestNet_Bytes(cl_session.message);
  CL_WriteToServer();
  // Unsent while the server has not read "first", and byte for byte the same when it later goes
  // out.
  EXPECT_EQ(cl_session.message.length, static_cast<int>(queued.size()));
  ASSERT_FALSE(ServerReceive().empty());
  CL_WriteToServer();
  EXPECT_EQ(ServerReceive(), queued);
}

TEST_F(ClientMain, ForwardedCommandsFormTheirLines) {
  Connect();
  // Registered as a relay, "god" is forwarded as its own line. "cmd" sends the rest of its line,
  // and a bare "god" goes as "god \n".
  Cmd_AddCommand("god", Cmd_RelayToServer);
  Cbuf_AddText("god\ncmd say hi there\ngod 1 2\n");
  Cbuf_ExecuteBuffered();
  TestServerMessage expected;
  expected.Byte(clc_command).String("god \n");
  expected.Byte(clc_command).String("say hi there");
  expected.Byte(clc_command).String("god 1 2");
  EXPECT_EQ(TestNet_Bytes(cl_session.message), TestNet_Bytes(expected.buffer));
}

TEST_F(ClientMain, ForwardingNeedsAConnectionAndSendsNothingDuringPlayback) {
  Cmd_AddCommand("god", Cmd_RelayToServer);
  // Not connected, the relay only prints. During playback it writes nothing.
  EXPECT_EQ(Printed([] { Cmd_ExecuteLine("god", COMMAND_FROM_LOCAL); }), "Can't \"god\", not connected\n");
  Connect();
  cl_session.demo_playback = 1;
  Cmd_ExecuteLine("god", COMMAND_FROM_LOCAL);
  EXPECT_EQ(cl_session.message.length, 0);
}

TEST_F(ClientMain, LineTooLongForTheReliableMessageIsRefused) {
  Connect();
  // 1100 characters do not fit the reliable message, so the whole line is refused rather than cut.
  const std::string text = "cmd say " + std::string(1100, 'x');
  testing::internal::CaptureStdout();
  Cmd_ExecuteLine(text.c_str(), COMMAND_FROM_LOCAL);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Command too long for the server message, not sent\n");
  EXPECT_EQ(cl_session.message.length, 0);
  Cmd_ExecuteLine("cmd say short", COMMAND_FROM_LOCAL);
  EXPECT_GT(cl_session.message.length, 0) << "a line that fits still goes";
}

TEST_F(ClientMain, SignonRepliesByStep) {
  Connect();
  Cvar_Set("_cl_name", "Ranger");
  // 75 = 4 × 16 + 11.
  Cvar_Set("_cl_color", "75");  // top 4, bottom 11
  COM_CopyString(cl_session.spawn_parameters, "a b ");
  // Together the four steps queue exactly these five commands in this order, with the spawn
  // parameters appended after "spawn ".
  for (int step = 1; step <= 4; step++) {
    cl_session.signon = step;
    CL_SignonReply();
  }
  TestServerMessage expected;
  expected.Byte(clc_command).String("prespawn");
  expected.Byte(clc_command).String("name \"Ranger\"\n");
  expected.Byte(clc_command).String("color 4 11\n");
  expected.Byte(clc_command).String("spawn a b ");
  expected.Byte(clc_command).String("begin");
  EXPECT_EQ(TestNet_Bytes(cl_session.message), TestNet_Bytes(expected.buffer));
}

TEST_F(ClientMain, LongSpawnParametersAreCutSoTheSpawnRequestStillGoes) {
  Connect();
  std::string long_text(2000, 'p');
  COM_CopyString(cl_session.spawn_parameters, long_text.c_str());
  cl_session.signon = 2;
  testing::internal::CaptureStdout();
  CL_SignonReply();
  EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::HasSubstr("Spawn parameters too long"));
  // The 2000-character parameters are cut so that the message fills to capacity and still ends in
  // a zero terminator.
  EXPECT_EQ(cl_session.message.length, cl_session.message.capacity);
  const char* last = reinterpret_cast<const char*>(cl_session.message.data) + cl_session.message.length - 1;
  EXPECT_EQ(*last, 0);
}

TEST_F(ClientMain, DemoLoopWrapsAndStopsOnAnEmptyList) {
  cl_session.demo_number = 1;
  COM_CopyString(cl_session.demo_names[0], "one");
  COM_CopyString(cl_session.demo_names[1], "two");
  // Number 1 plays "two" and moves to 2. Entry 2 is empty, so the loop wraps and plays "one",
  // leaving 1.
  CL_PlayNextDemo();
  EXPECT_EQ(TestCommands_BufferText(), "playdemo two\n");
  EXPECT_EQ(cl_session.demo_number, 2);
  CL_PlayNextDemo();  // entry 2 is empty: back to 0
  EXPECT_EQ(TestCommands_BufferText(), "playdemo one\nplaydemo two\n");
  EXPECT_EQ(cl_session.demo_number, 1);

  cl_session.demo_names[0][0] = 0;
  cl_session.demo_number = 8;
  // An empty first entry means no list at all: a message is printed and the loop stops at -1.
  EXPECT_EQ(Printed(CL_PlayNextDemo), "No demos listed with startdemos\n");
  EXPECT_EQ(cl_session.demo_number, -1);
}

// The end of a demo: the loop's next demo is queued behind the loading screen, or,
// with nothing to play, no loading screen goes up and the client disconnects.
TEST_F(ClientMain, TheEndOfADemoGoesOnWithTheLoopOrDisconnects) {
  struct Case {
    int number;
    bool listed;
    const char* queued;
    const char* printed;
  };
  // 1 with a list queues the next demo and stays connected. 0 with no list prints and disconnects.
  // -1 is a stopped loop and disconnects silently.
  const Case cases[] = {
      {1, true, "playdemo two\n", ""},
      {0, false, "", "No demos listed with startdemos\n"},
      {-1, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    std::memset(cl_session.demo_names, 0, sizeof(cl_session.demo_names));
    if (c.listed) {
      COM_CopyString(cl_session.demo_names[0], "one");
      COM_CopyString(cl_session.demo_names[1], "two");
    }
    cl_session.demo_number = c.number;
    SZ_Clear(&command_buffer);
    // A demo playing, signed on.
    cl_session.demo_file = std::tmpfile();
    ASSERT_NE(cl_session.demo_file, nullptr);
    cl_session.demo_playback = 1;
    cl_session.time_demo = 0;
    cl_session.state = CONNECTION_CONNECTED;
    cl_session.signon = CLIENT_SIGNONS;
    screen_loading_disabled = 0;

    EXPECT_EQ(Printed(CL_PlayNextDemoOrDisconnect), c.printed);
    EXPECT_EQ(TestCommands_BufferText(), c.queued);
    const bool next = c.queued[0] != 0;
    // The loading screen goes up only when a next demo is queued.
    EXPECT_EQ(screen_loading_disabled, next ? 1 : 0);
    EXPECT_EQ(cl_session.state, next ? CONNECTION_CONNECTED : CONNECTION_DISCONNECTED);
    EXPECT_EQ(cl_session.signon, next ? CLIENT_SIGNONS : 0);
    EXPECT_EQ(cl_session.demo_playback, next ? 1 : 0);
    if (next) std::fclose(cl_session.demo_file);
    cl_session.demo_file = nullptr;
    cl_session.demo_playback = 0;
  }
  // Brings down the loading screen the first case put up.
  SCR_EndLoadingScreen();
}

TEST_F(ClientMain, DisconnectSendsItsByteAndPlaybackDiscardsQueuedCommands) {
  Connect();
  CL_QueueServerCommand("kept");
  cl_session.demo_playback = 1;
  // During playback the queued "kept" is thrown away instead of sent.
  CL_WriteToServer();
  EXPECT_EQ(cl_session.message.length, 0) << "queued commands are discarded during playback";
  cl_session.demo_playback = 0;
  CL_QueueServerCommand("dropped");  // the disconnect goes alone
  CL_DisconnectFromServer();
  EXPECT_EQ(cl_session.state, CONNECTION_DISCONNECTED);
  EXPECT_EQ(cl_session.signon, 0);
  // The disconnect goes as an unreliable datagram holding the single clc_disconnect byte, without
  // the queued "dropped".
  EXPECT_EQ(NET_GetMessage(server), 2) << "a datagram";
  EXPECT_EQ(TestNet_Received(), std::vector<unsigned char>{clc_disconnect}) << "the one byte alone";
}

TEST_F(ClientMain, ClearingChainsTheFragmentPool) {
  cl.entity_count = 9;
  CL_ClearClientState();
  EXPECT_EQ(cl.entity_count, 0);
  int count = 0;
  // After clearing, every fragment is chained through entity_next into the free list.
  for (efrag* e = cl.free_efrags; e; e = e->entity_next) ++count;
  EXPECT_EQ(count, MAX_EFRAGS);
}

TEST_F(ClientMain, ClearingForALevelDropsTheLastLevelsMessageAndKick) {
  SCR_StartCenterPrint("The door is locked");
  center_time_left = 2;  // "scr_centertime"; the screen's variables are not set up here
  view_damage_time = 0.5f;
  // Clearing for a new level resets the centre print's time and the damage kick's time to zero.
  CL_ClearClientState();
  EXPECT_EQ(center_time_left, 0);
  EXPECT_EQ(view_damage_time, 0);
}

}  // namespace
