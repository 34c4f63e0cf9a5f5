// A local game end to end: the engine started on the sample game, a server spawned
// on its level and the local client connected through the loopback driver. The
// client signs on, sends its moves from scripted pad input, and its view follows
// the server's updates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "client/client_input.h"
#include "client/client_main.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/msg.h"
#include "host/host.h"
#include "net/net.h"
#include "platform/sim/pad.h"
#include "server/edict.h"
#include "server/server.h"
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
