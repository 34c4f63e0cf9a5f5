// The loopback driver: framing and its limits, flow control of reliable messages,
// the case-sensitive host name, and a client and server pair in one process.
#include "net/loopback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/cvar.h"
#include "core/msg.h"
#include "core/text.h"
#include "net/net.h"
#include "server/server.h"
#include "tests/support/fatal.h"
#include "tests/support/net_support.h"

namespace {

class Loopback : public NetTest {
 protected:
  // A connected pair, accepted by the server's side.
  void Connect() {
    StartNet({});
    client = NET_ConnectToHost("local");
    ASSERT_NE(client, nullptr);
    server = NET_AcceptConnection();
    ASSERT_NE(server, nullptr);
  }
  ksocket* client = nullptr;
  ksocket* server = nullptr;
};

TEST_F(Loopback, ReliablePayloadOf8188BytesFillsAnEmptyBufferExactly) {
  Connect();
  TestMessage message(8188, 7);
  EXPECT_EQ(NET_SendMessage(client, &message.buffer), 1);
  EXPECT_EQ(server->receive_length, 8192);
  EXPECT_EQ(NET_GetMessage(server), 1);
  EXPECT_EQ(TestNet_Received(), message.bytes);
  EXPECT_EQ(server->receive_length, 0);
}

TEST_F(Loopback, ReliablePayloadOf8189BytesIsFatal) {
  Connect();
  TestMessage message(8189);
  EXPECT_SYS_ERROR(NET_SendMessage(client, &message.buffer), "Loop_SendMessage: overflow\n");
}

TEST_F(Loopback, ReliableFrameBehindAnotherThatDoesNotFitIsFatal) {
  Connect();
  TestMessage first(0);
  ASSERT_EQ(NET_SendMessage(client, &first.buffer), 1);
  TestMessage second(8185);
  EXPECT_SYS_ERROR(NET_SendMessage(client, &second.buffer), "Loop_SendMessage: overflow\n");
}

TEST_F(Loopback, UnreliableFrameThatDoesNotFitIsDroppedAndOneThatFitsIsQueued) {
  Connect();
  TestMessage empty(0);
  ASSERT_EQ(NET_SendUnreliable(client, &empty.buffer), 1);
  ASSERT_EQ(server->receive_length, 4);

  TestMessage too_long(8185);  // 4 + 8185 + 4 = 8193
  EXPECT_EQ(NET_SendUnreliable(client, &too_long.buffer), 0);
  EXPECT_EQ(server->receive_length, 4);

  TestMessage fits(8184, 3);
  EXPECT_EQ(NET_SendUnreliable(client, &fits.buffer), 1);
  EXPECT_EQ(server->receive_length, 8192);

  EXPECT_EQ(NET_GetMessage(server), 2);
  EXPECT_EQ(network_message.length, 0);
  EXPECT_EQ(NET_GetMessage(server), 2);
  EXPECT_EQ(TestNet_Received(), fits.bytes);
  EXPECT_EQ(NET_GetMessage(server), 0);
}

// A reliable frame that does not fit behind unread unreliable frames takes their
// room, oldest first, and keeps the ones it does not need; an unread reliable frame
// is never dropped. Each case lists the unreliable payloads queued, the reliable
// payload, and which of the unreliable ones the peer then reads before it.
TEST_F(Loopback, ReliableFrameTakesTheRoomOfUnreadUnreliableFrames) {
  struct room_case {
    std::vector<int> unreliable;
    int reliable;
    std::vector<int> kept;
  };
  const room_case cases[] = {
      {{1020}, 8000, {}},               // the largest datagram and the largest server message
      {{3000, 3000}, 4000, {1}},        // only the older one goes
      {{1000, 2000, 3000}, 5000, {2}},  // the two older ones go
      {{100, 200}, 7000, {0, 1}},       // all fit: nothing goes
      {{8188}, 8188, {}},               // a full buffer
  };
  Connect();
  int seed = 0;
  for (const room_case& c : cases) {
    SCOPED_TRACE(c.reliable);
    std::vector<TestMessage> datagrams;
    datagrams.reserve(c.unreliable.size());
    for (int length : c.unreliable) datagrams.emplace_back(length, ++seed);
    for (TestMessage& d : datagrams) ASSERT_EQ(NET_SendUnreliable(client, &d.buffer), 1);
    TestMessage reliable(c.reliable, ++seed);
    ASSERT_EQ(NET_SendMessage(client, &reliable.buffer), 1);
    for (int k : c.kept) {
      EXPECT_EQ(NET_GetMessage(server), 2);
      EXPECT_EQ(TestNet_Received(), datagrams[k].bytes);
    }
    EXPECT_EQ(NET_GetMessage(server), 1);
    EXPECT_EQ(TestNet_Received(), reliable.bytes);
    EXPECT_EQ(NET_GetMessage(server), 0);
  }

  // Behind an unread reliable frame the unreliable ones still give way, but the
  // reliable one stays, so a second large reliable frame does not fit.
  TestMessage first(8, 1);
  TestMessage datagram(4000, 2);
  ASSERT_EQ(NET_SendMessage(client, &first.buffer), 1);
  ASSERT_EQ(NET_SendUnreliable(client, &datagram.buffer), 1);
  TestMessage second(8192 - 12 - 4 + 1, 3);
  EXPECT_SYS_ERROR(NET_SendMessage(client, &second.buffer), "Loop_SendMessage: overflow\n");
  TestMessage third(8192 - 12 - 4, 4);
  ASSERT_EQ(NET_SendMessage(client, &third.buffer), 1);
  EXPECT_EQ(NET_GetMessage(server), 1);
  EXPECT_EQ(TestNet_Received(), first.bytes);
  EXPECT_EQ(NET_GetMessage(server), 1);
  EXPECT_EQ(TestNet_Received(), third.bytes);
  EXPECT_EQ(NET_GetMessage(server), 0);
}

// With an unread reliable frame (8 bytes, 12 with its header) ahead of the
// datagrams, the room a new reliable frame needs counts the kept frame: datagrams
// give way until the new frame fits behind it, and the kept frame is read first.
// Each case lists the datagrams, the new reliable payload and the datagrams read
// between the two reliable frames.
TEST_F(Loopback, AReliableFrameAheadOfTheDatagramsKeepsItsRoom) {
  struct room_case {
    std::vector<int> unreliable;
    int reliable;
    std::vector<int> kept;
  };
  const room_case cases[] = {
      {{4000, 100}, 4068, {0, 1}},  // fits behind all of them
      {{4000, 100}, 4069, {1}},     // the older datagram goes
      {{4000, 100}, 8072, {1}},     // the newer one still fits
      {{4000, 100}, 8073, {}},  // one byte more: both go (the newer one's 104 bytes alone would leave room)
      {{4000, 100}, 8176, {}},  // the buffer's last byte
      {{100, 4000, 100}, 4072, {2}},    // as many as it needs, oldest first
      {{2000, 2000, 2000}, 4200, {2}},  // the same
  };
  Connect();
  int seed = 0;
  for (const room_case& c : cases) {
    SCOPED_TRACE(c.reliable);
    TestMessage waiting(8, ++seed);
    ASSERT_EQ(NET_SendMessage(client, &waiting.buffer), 1);
    std::vector<TestMessage> datagrams;
    datagrams.reserve(c.unreliable.size());
    for (int length : c.unreliable) datagrams.emplace_back(length, ++seed);
    for (TestMessage& d : datagrams) ASSERT_EQ(NET_SendUnreliable(client, &d.buffer), 1);
    TestMessage reliable(c.reliable, ++seed);
    ASSERT_EQ(NET_SendMessage(client, &reliable.buffer), 1);

    EXPECT_EQ(NET_GetMessage(server), 1);
    EXPECT_EQ(TestNet_Received(), waiting.bytes);
    for (int k : c.kept) {
      EXPECT_EQ(NET_GetMessage(server), 2);
      EXPECT_EQ(TestNet_Received(), datagrams[k].bytes);
    }
    EXPECT_EQ(NET_GetMessage(server), 1);
    EXPECT_EQ(TestNet_Received(), reliable.bytes);
    EXPECT_EQ(NET_GetMessage(server), 0);
  }
}

TEST_F(Loopback, FramesArePaddedAndTheRestMovesToTheFront) {
  Connect();
  TestMessage first(5, 1);
  TestMessage second(5, 50);
  ASSERT_EQ(NET_SendUnreliable(client, &first.buffer), 1);
  ASSERT_EQ(NET_SendUnreliable(client, &second.buffer), 1);
  EXPECT_EQ(server->receive_length, 24);
  EXPECT_EQ(NET_GetMessage(server), 2);
  EXPECT_EQ(TestNet_Received(), first.bytes);
  EXPECT_EQ(server->receive_length, 12);
  EXPECT_EQ(server->receive_buffer[0], LOOP_FRAME_UNRELIABLE);
  EXPECT_EQ(server->receive_buffer[1], 5);
  EXPECT_EQ(server->receive_buffer[4], 50);
}

TEST_F(Loopback, ReliableSenderWaitsUntilThePeerReadsTheReliableFrame) {
  Connect();
  EXPECT_EQ(NET_CanSend(client), 1);
  TestMessage datagram(10, 1);
  TestMessage reliable(20, 2);
  ASSERT_EQ(NET_SendUnreliable(client, &datagram.buffer), 1);
  ASSERT_EQ(NET_SendMessage(client, &reliable.buffer), 1);
  EXPECT_EQ(NET_CanSend(client), 0);

  // Reading the unreliable frame first releases nothing.
  EXPECT_EQ(NET_GetMessage(server), 2);
  EXPECT_EQ(TestNet_Received(), datagram.bytes);
  EXPECT_EQ(NET_CanSend(client), 0);

  // Unreliable sends are never held back.
  EXPECT_EQ(NET_SendUnreliable(client, &datagram.buffer), 1);

  EXPECT_EQ(NET_GetMessage(server), 1);
  EXPECT_EQ(TestNet_Received(), reliable.bytes);
  EXPECT_EQ(NET_CanSend(client), 1);
  // The server's own flag never moved.
  EXPECT_EQ(NET_CanSend(server), 1);
}

TEST_F(Loopback, HostNameIsCaseSensitive) {
  StartNet({});
  EXPECT_EQ(Loop_Connect("LOCAL"), nullptr);
  testing::internal::CaptureStdout();
  // The layer routes any case of "local" to driver 0 alone, without a search; the
  // driver refuses it and the layer prints the (empty) list.
  EXPECT_EQ(NET_ConnectToHost("LOCAL"), nullptr);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(net_state.slist_in_progress, 0);
  EXPECT_EQ(net_state.active_sockets, nullptr);
  EXPECT_THAT(printed, testing::HasSubstr("No Kelvo servers found.\n\n"));
  EXPECT_EQ(NET_AcceptConnection(), nullptr);
}

TEST_F(Loopback, ClientAndServerExchangeBothKindsOfMessage) {
  Connect();
  EXPECT_STREQ(client->address_text, "localhost");
  EXPECT_STREQ(server->address_text, "LOCAL");
  EXPECT_EQ(client->driver, 0);
  EXPECT_EQ(server->driver, 0);

  TestMessage to_server(300, 9);
  TestMessage datagram(40, 77);
  ASSERT_EQ(NET_SendMessage(client, &to_server.buffer), 1);
  ASSERT_EQ(NET_SendUnreliable(server, &datagram.buffer), 1);
  TestMessage to_client(1000, 200);
  ASSERT_EQ(NET_SendMessage(server, &to_client.buffer), 1);

  EXPECT_EQ(NET_GetMessage(server), 1);
  EXPECT_EQ(TestNet_Received(), to_server.bytes);
  EXPECT_EQ(NET_GetMessage(server), 0);

  EXPECT_EQ(NET_GetMessage(client), 2);
  EXPECT_EQ(TestNet_Received(), datagram.bytes);
  EXPECT_EQ(NET_GetMessage(client), 1);
  EXPECT_EQ(TestNet_Received(), to_client.bytes);
  EXPECT_EQ(NET_GetMessage(client), 0);
  EXPECT_EQ(NET_CanSend(client), 1);
  EXPECT_EQ(NET_CanSend(server), 1);
}

TEST_F(Loopback, AcceptDiscardsWhatWasSentBeforeIt) {
  StartNet({});
  ksocket* client = NET_ConnectToHost("local");
  ASSERT_NE(client, nullptr);
  TestMessage early(8);
  ASSERT_EQ(NET_SendMessage(client, &early.buffer), 1);
  ksocket* server = NET_AcceptConnection();
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(NET_GetMessage(server), 0);
  EXPECT_EQ(NET_CanSend(client), 1);
  // One connect, one accept.
  EXPECT_EQ(NET_AcceptConnection(), nullptr);
}

TEST_F(Loopback, ClosingOneSideLeavesThePeerSendingIntoNothing) {
  Connect();
  EXPECT_EQ(NET_PeerClosed(server), 0);
  EXPECT_EQ(NET_PeerClosed(client), 0);
  EXPECT_EQ(NET_PeerClosed(nullptr), 0);
  TestMessage message(16, 4);
  ASSERT_EQ(NET_SendMessage(client, &message.buffer), 1);
  NET_CloseKSocket(client);
  EXPECT_EQ(client->disconnected, 1);
  EXPECT_EQ(loop_client, nullptr);
  EXPECT_EQ(NET_PeerClosed(server), 1) << "the network layer tells the server's side";

  EXPECT_EQ(NET_SendMessage(server, &message.buffer), -1);
  EXPECT_EQ(NET_SendUnreliable(server, &message.buffer), -1);
  EXPECT_EQ(NET_CanSend(server), 0);
  // What already arrived can still be read.
  EXPECT_EQ(NET_GetMessage(server), 1);
  EXPECT_EQ(TestNet_Received(), message.bytes);

  testing::internal::CaptureStdout();
  EXPECT_EQ(NET_GetMessage(client), -1);
  EXPECT_EQ(NET_SendMessage(client, &message.buffer), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "NET_GetMessage: disconnected socket\nNET_SendMessage: disconnected socket\n");

  NET_CloseKSocket(server);
  EXPECT_EQ(loop_server, nullptr);
  EXPECT_EQ(net_state.active_sockets, nullptr);
}

TEST_F(Loopback, ADedicatedServerHasNoLoopback) {
  StartNet({"-dedicated"}, 8, 8);
  EXPECT_EQ(net_state.drivers[0].initialized, 0);
  EXPECT_EQ(net_state.listening, 1);
  EXPECT_EQ(net_state.pool_size, 8);
  EXPECT_EQ(NET_ConnectToHost("local"), nullptr);
}

TEST_F(Loopback, FindServersListsTheLocalServer) {
  StartNet({}, 4, 4);
  sv.active = 1;
  COM_CopyString(sv.name, "start");
  net_state.active_connections = 2;
  Loop_FindServers(1);
  ASSERT_EQ(net_state.server_list_count, 1);
  EXPECT_STREQ(net_state.server_list[0].name, "local");
  EXPECT_STREQ(net_state.server_list[0].map, "start");
  EXPECT_STREQ(net_state.server_list[0].connect_name, "local");
  EXPECT_EQ(net_state.server_list[0].users, 2);
  EXPECT_EQ(net_state.server_list[0].max_users, 4);

  Cvar_Set("hostname", "a-very-long-server-name");
  Loop_FindServers(0);
  EXPECT_STREQ(net_state.server_list[0].name, "a-very-long-ser");
}

}  // namespace
