// A local game end to end: the engine started on the sample game, a server spawned
// on its level and the local client connected through the loopback driver. The
// client signs on, sends its moves from scripted pad input, and its view follows
// the server's updates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/client_input.h"
#include "client/client_main.h"
#include "client/client_parse.h"
#include "core/args.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/msg.h"
#include "host/host.h"
#include "net/net.h"
#include "platform/sim/pad.h"
#include "server/edict.h"
#include "server/protocol.h"
#include "server/server.h"
#include "tests/support/fatal.h"
#include "tests/support/files_support.h"
#include "tests/support/host_support.h"

namespace {

// The engine on the sample game, with what "map start" does: the server on the
// level, then the local connection.
void StartLocalGame(const std::string& mass, const std::vector<std::string>& arguments) {
  TestHost_Init(mass, arguments);
  SpawnServer("start");
  CL_EstablishConnection("local");
}

const edict* Player() { return svs.clients[0].edict; }

TEST(LocalGame, ClientSignsOnAndThePadMovesThePlayer) {
  const std::string mass = TestHost_MakeSampleGame();
  testing::internal::CaptureStdout();
  StartLocalGame(mass, {});
  ASSERT_EQ(sv.active, 1);
  ASSERT_EQ(cl_session.state, CONNECTION_CONNECTED);
  for (int frames = 0; frames < 20 && cl_session.signon < CLIENT_SIGNONS; frames++) Host_ProfiledFrame(0.1f);
  const std::string output = testing::internal::GetCapturedStdout();
  ASSERT_EQ(cl_session.signon, CLIENT_SIGNONS) << output;
  EXPECT_EQ(output.find("Host_Error"), std::string::npos) << output;
  // The server ran the client's "prespawn", "spawn" and "begin": its name, colours
  // and spawn.
  EXPECT_EQ(svs.clients[0].spawned, 1);
  EXPECT_STREQ(svs.clients[0].name, "player");
  EXPECT_EQ(svs.clients[0].colours, 0);
  EXPECT_EQ(cl.world_model, sv.world_model) << "client and server share the model table";
  EXPECT_EQ(cl.view_entity, 1);

  // Standing still, the view sits on the player.
  for (int i = 0; i < 5; i++) Host_ProfiledFrame(0.1f);
  const vector3 start = Player()->v.origin;
  EXPECT_FLOAT_EQ(client_entities[cl.view_entity].origin[0], start.x);
  EXPECT_FLOAT_EQ(client_entities[cl.view_entity].origin[1], start.y);

  // The left stick pushed fully forward (-122 x "sensitivity" 3): the moves reach
  // the server and the player walks along its yaw.
  Sim_SetPadStick(0, sim_stick::left_y, 0);
  for (int i = 0; i < 10; i++) Host_ProfiledFrame(0.1f);
  EXPECT_EQ(cl.current_move.forward_move, 366);
  EXPECT_EQ(svs.clients[0].last_command.forward_move, 366);
  const vector3 now = Player()->v.origin;
  vector3 moved;
  VectorSub(now, start, moved);
  EXPECT_GT(VectorMagnitude(moved), 50) << "the player walked";
  EXPECT_FLOAT_EQ(client_entities[cl.view_entity].origin[0], now.x)
      << "a local game shows the newest message";
  EXPECT_FLOAT_EQ(client_entities[cl.view_entity].origin[1], now.y);
  EXPECT_NEAR(cl.time, sv.time, 1e-5) << "the client time follows the server's (sent as a float)";
}

// What the server has done so far, as one line.
std::string ServerSummary() {
  char line[256];
  const vector3 origin = Player()->v.origin;
  std::snprintf(line, sizeof(line), "time %.3f; spawned %d; move %.0f; origin %.3f %.3f %.3f", sv.time,
                svs.clients[0].spawned, static_cast<double>(svs.clients[0].last_command.forward_move),
                static_cast<double>(origin.x), static_cast<double>(origin.y), static_cast<double>(origin.z));
  return line;
}

// A short local game with the stick pushed forward, 20 frames. After each frame
// the server's summary is written as a line of the log.
void PlayLocalGame(const std::string& mass, const std::vector<std::string>& arguments, const char* log_name) {
  StartLocalGame(mass, arguments);
  std::FILE* log = std::fopen(log_name, "w");
  if (!log) std::abort();
  Sim_SetPadStick(0, sim_stick::left_y, 0);
  for (int frame = 0; frame < 20; frame++) {
    Host_ProfiledFrame(0.1f);
    std::fprintf(log, "%s\n", ServerSummary().c_str());
    std::fflush(log);
  }
  std::fclose(log);
}

TEST(LocalGame, RecordedListenGameReplaysToTheSameServerResults) {
  const std::string mass = TestHost_MakeSampleGame();
  // Each run in a process of its own. The recorded run: a listen game.
  EXPECT_EXIT(
      {
        KELVO_TO_STDERR();
        PlayLocalGame(mass, {"-record", "-listen"}, "recorded.txt");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  // The replay: the recorded arguments come back, the local client stays out and
  // the server's side runs from the recording until it runs out.
  EXPECT_EXIT_PRINTING(PlayLocalGame(mass, {"-playback"}, "replayed.txt"), 1,
                       "Playback: the local client stays disconnected\n");

  const std::vector<std::string> recorded = TestFiles_ReadLines(mass + "/../recorded.txt");
  const std::vector<std::string> replayed = TestFiles_ReadLines(mass + "/../replayed.txt");
  ASSERT_EQ(recorded.size(), 20u);
  EXPECT_THAT(recorded.back(), testing::HasSubstr("spawned 1; move 366"));
  EXPECT_NE(recorded.front().substr(recorded.front().find("origin")),
            recorded.back().substr(recorded.back().find("origin")))
      << "the player moved";
  // The recording ends inside the last frame's reads: every frame before it
  // replays to the same server results.
  ASSERT_EQ(replayed.size(), recorded.size() - 1);
  for (std::size_t i = 0; i < replayed.size(); i++) EXPECT_EQ(replayed[i], recorded[i]) << "frame " << i;
}

TEST(LocalGame, ServerInformationWithASpriteForItsWorldLoadsNoLevel) {
  // Found by fuzzing: the renderer prepared the sprite as the level's world.
  const std::string mass = TestHost_MakeSampleGame();
  testing::internal::CaptureStdout();
  TestHost_Init(mass);
  CL_EstablishConnection("local");  // a remote game: no local server
  ASSERT_NE(NET_AcceptConnection(), nullptr);
  const unsigned char message[] = {svc_serverinfo,
                                   15,
                                   0,
                                   0,
                                   0,
                                   1,
                                   0,
                                   'x',
                                   0,
                                   'p',
                                   'r',
                                   'o',
                                   'g',
                                   's',
                                   '/',
                                   's',
                                   '_',
                                   's',
                                   'p',
                                   'a',
                                   'r',
                                   'k',
                                   '.',
                                   's',
                                   'p',
                                   'r',
                                   0,
                                   0,
                                   0,
                                   svc_foundsecret};
  std::memcpy(network_message.data, message, sizeof(message));
  network_message.length = sizeof(message);
  CL_ParseServerMessage();
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_THAT(output, testing::HasSubstr("Server sent no world model\n"));
  EXPECT_EQ(cl.world_model, nullptr);
  EXPECT_EQ(cl.stats[STAT_SECRETS], 0);
}

TEST(LocalGame, StuffedFileNamesStayInsideTheGameDirectory) {
  const std::string mass = TestHost_MakeSampleGame();
  testing::internal::CaptureStdout();
  TestHost_Init(mass);
  Cbuf_AddText("exec ../outside.cfg\nexec /etc/passwd\n");
  Host_ProfiledFrame(0.1f);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_THAT(output, testing::HasSubstr("couldn't exec ../outside.cfg"));
  EXPECT_THAT(output, testing::Not(testing::HasSubstr("execing /etc/passwd")));
}

}  // namespace
