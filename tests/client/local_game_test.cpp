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

// What the server side of the test saw from its one client.
struct ServerSide {
  std::vector<std::string> commands;  // clc_command texts, in order
  std::vector<std::vector<unsigned char>> moves;  // clc_move bodies after the code
};

// Reads everything the local client sent to the server and answers the sign-on
// commands with the server's own steps ("prespawn", "spawn", "begin"), as the
// server's reading of client messages will once it is built.
void ServeClient(ServerSide& seen) {
  server_client* client = &svs.clients[0];
  if (!client->active) return;
  for (;;) {
    const int result = NET_GetMessage(client->connection);
    if (result != 1 && result != 2) return;
    MSG_StartReading();
    for (;;) {
      const int code = MSG_ReadByte();
      if (code == -1) break;
      if (code == clc_command) {
        const std::string text = MSG_ReadString();
        seen.commands.push_back(text);
        if (text == "prespawn") SV_PreSpawn(client);
        if (text.rfind("spawn", 0) == 0) SV_Spawn(client);
        if (text == "begin") SV_Begin(client);
      } else if (code == clc_move) {
        std::vector<unsigned char> body(network_message.data + message_read_position,
                                        network_message.data + message_read_position + MOVE_MESSAGE_SIZE - 1);
        seen.moves.push_back(body);
        message_read_position += MOVE_MESSAGE_SIZE - 1;
      } else if (code == clc_nop || code == clc_disconnect) {
        continue;
      } else {
        ADD_FAILURE() << "unexpected client message code " << code;
        return;
      }
    }
  }
}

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

  ServerSide seen;
  int frames = 0;
  for (; frames < 40 && cl_session.signon < CLIENT_SIGNONS; frames++) {
    Host_ProfiledFrame(0.1f);
    ServeClient(seen);
  }
  const std::string output = testing::internal::GetCapturedStdout();
  ASSERT_EQ(cl_session.signon, CLIENT_SIGNONS) << output;
  EXPECT_EQ(output.find("Host_Error"), std::string::npos) << output;

  EXPECT_EQ(cl.world_model, sv.world_model) << "client and server share the model table";
  EXPECT_EQ(cl.view_entity, 1);
  ASSERT_GE(seen.commands.size(), 4u);
  EXPECT_EQ(seen.commands[0], "prespawn");
  EXPECT_EQ(seen.commands[1], "name \"player\"\n");
  EXPECT_EQ(seen.commands[2], "color 0 0\n");
  EXPECT_EQ(seen.commands[3].rfind("spawn ", 0), 0u);
  EXPECT_EQ(seen.commands.back(), "begin");
  EXPECT_TRUE(seen.moves.empty());

  // The left stick pushed fully forward: the forward move of each move message.
  Sim_SetPadStick(0, sim_stick::left_y, 0);
  for (int i = 0; i < 4; i++) {
    Host_ProfiledFrame(0.1f);
    ServeClient(seen);
  }
  // Two moves of the level are held back; the stick reads -122 x "sensitivity" 3.
  ASSERT_EQ(seen.moves.size(), 2u);
  for (const std::vector<unsigned char>& body : seen.moves) {
    const int forward = static_cast<int16_t>(body[7] | (body[8] << 8));
    EXPECT_EQ(forward, 366);
  }
  EXPECT_EQ(cl.current_move.forward_move, 366);

  // The client follows the server's view of the player.
  const edict* player = svs.clients[0].edict;
  EXPECT_EQ(client_entities[1].model != nullptr, true);
  EXPECT_FLOAT_EQ(client_entities[cl.view_entity].origin[0], player->v.origin.x);
  EXPECT_EQ(cl.time, sv.time) << "a local game shows the newest message";
}

// What the server side has seen and done so far, as one line.
std::string ServerSummary(const ServerSide& seen) {
  std::string summary = "time " + std::to_string(sv.time) + "; spawned " + std::to_string(svs.clients[0].spawned) +
                        "; commands";
  for (const std::string& command : seen.commands) {
    summary += " [";
    for (char c : command) summary += c == '\n' ? std::string("\\n") : std::string(1, c);
    summary += "]";
  }
  summary += "; moves " + std::to_string(seen.moves.size());
  for (const std::vector<unsigned char>& body : seen.moves)
    summary += " " + std::to_string(static_cast<int16_t>(body[7] | (body[8] << 8)));
  return summary;
}

// A short local game: the server on the sample level, the local client connected
// and the stick pushed forward, for 20 frames. After each frame the server side's
// summary is written as a line of the log.
void PlayLocalGame(const char* log_name) {
  std::FILE* log = std::fopen(log_name, "w");
  if (!log) std::abort();
  SpawnServer("start");
  CL_EstablishConnection("local");
  ServerSide seen;
  Sim_SetPadStick(0, sim_stick::left_y, 0);
  for (int frame = 0; frame < 20; frame++) {
    Host_ProfiledFrame(0.1f);
    ServeClient(seen);
    std::fprintf(log, "%s\n", ServerSummary(seen).c_str());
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
  EXPECT_THAT(recorded.back(), testing::HasSubstr("spawned 1; commands [prespawn]"));
  EXPECT_THAT(recorded.back(), testing::HasSubstr("[begin]; moves "));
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
