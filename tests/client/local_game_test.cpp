// A local game end to end: the engine started on the sample game, a server spawned
// on its level and the local client connected through the loopback driver. The
// client signs on, sends its moves from scripted pad input, and its view follows
// the server's updates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/client_input.h"
#include "client/client_main.h"
#include "core/args.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/msg.h"
#include "host/host.h"
#include "net/net.h"
#include "platform/sim/pad.h"
#include "server/edict.h"
#include "server/server.h"
#include "tests/support/fatal.h"
#include "tests/support/host_support.h"

namespace {

TEST(LocalGame, ClientSignsOnAndSendsMovesFromThePad) {
  const std::string mass = TestHost_MakeSampleGame();
  testing::internal::CaptureStdout();
  TestHost_Init(mass);
  for (int i = 0; i < 3; i++) Host_ProfiledFrame(0.1f);

  // What "map start" does: the server on the level, then the local connection.
  SpawnServer("start");
  ASSERT_EQ(sv.active, 1);
  CL_EstablishConnection("local");
  ASSERT_EQ(cl_session.state, CONNECTION_CONNECTED);

  int frames = 0;
  for (; frames < 40 && cl_session.signon < CLIENT_SIGNONS; frames++) Host_ProfiledFrame(0.1f);
  const std::string output = testing::internal::GetCapturedStdout();
  ASSERT_EQ(cl_session.signon, CLIENT_SIGNONS) << output;
  EXPECT_EQ(output.find("Host_Error"), std::string::npos) << output;

  // The server ran the client's sign-on commands: its name, colours and spawn.
  EXPECT_EQ(cl.world_model, sv.world_model) << "client and server share the model table";
  EXPECT_EQ(cl.view_entity, 1);
  const server_client* client = &svs.clients[0];
  EXPECT_EQ(client->spawned, 1);
  EXPECT_STREQ(client->name, "player");
  EXPECT_EQ(client->colours, 0);
  EXPECT_EQ(client->last_command.forward_move, 0);

  // The left stick pushed fully forward: the forward move of each move message.
  Sim_SetPadStick(0, sim_stick::left_y, 0);
  for (int i = 0; i < 4; i++) Host_ProfiledFrame(0.1f);
  // The stick reads -122 x "sensitivity" 3.
  EXPECT_EQ(client->last_command.forward_move, 366);
  EXPECT_EQ(cl.current_move.forward_move, 366);

  // The client follows the server's view of the player.
  const edict* player = svs.clients[0].edict;
  EXPECT_EQ(client_entities[1].model != nullptr, true);
  EXPECT_FLOAT_EQ(client_entities[cl.view_entity].origin[0], player->v.origin.x);
  // The message carries the time as a float.
  EXPECT_NEAR(cl.time, sv.time, 1e-5) << "a local game shows the newest message";
}

// What the server side has done so far, as one line.
std::string ServerSummary() {
  const server_client* client = &svs.clients[0];
  return "time " + std::to_string(sv.time) + "; spawned " + std::to_string(client->spawned) + "; name " +
         client->name + "; forward " + std::to_string(client->last_command.forward_move) + "; player x " +
         std::to_string(client->edict ? client->edict->v.origin.x : 0.0f);
}

// A short local game: the server on the sample level, the local client connected
// and the stick pushed forward, for 20 frames. After each frame the server side's
// summary is written as a line of the log.
void PlayLocalGame(const char* log_name) {
  std::FILE* log = std::fopen(log_name, "w");
  if (!log) std::abort();
  SpawnServer("start");
  CL_EstablishConnection("local");
  Sim_SetPadStick(0, sim_stick::left_y, 0);
  for (int frame = 0; frame < 20; frame++) {
    Host_ProfiledFrame(0.1f);
    std::fprintf(log, "%s\n", ServerSummary().c_str());
    std::fflush(log);
  }
  std::fclose(log);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return lines;
  char line[4096];
  while (std::fgets(line, sizeof(line), file)) lines.emplace_back(line);
  std::fclose(file);
  return lines;
}

TEST(LocalGame, RecordedListenGameReplaysToTheSameServerResults) {
  const std::string mass = TestHost_MakeSampleGame();
  // Each run in a process of its own. The recorded run: a listen game.
  EXPECT_EXIT(
      {
        KELVO_TO_STDERR();
        TestHost_Init(mass, {"-record", "-listen"});
        PlayLocalGame("recorded.txt");
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  // The replay: the recorded arguments come back, the local client stays out and
  // the server's side runs from the recording until it runs out.
  EXPECT_EXIT_PRINTING(
      {
        TestHost_Init(mass, {"-playback"});
        if (!COM_FindParm("-listen")) std::exit(2);
        PlayLocalGame("replayed.txt");
      },
      1, "Playback: the local client stays disconnected\n");

  const std::vector<std::string> recorded = ReadLines(mass + "/../recorded.txt");
  const std::vector<std::string> replayed = ReadLines(mass + "/../replayed.txt");
  ASSERT_EQ(recorded.size(), 20u);
  EXPECT_THAT(recorded.back(), testing::HasSubstr("spawned 1; name player; forward 366"));
  // The recording ends inside the last frame's reads: every frame before it
  // replays to the same server results.
  ASSERT_EQ(replayed.size(), recorded.size() - 1);
  for (std::size_t i = 0; i < replayed.size(); i++) EXPECT_EQ(replayed[i], recorded[i]) << "frame " << i;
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
