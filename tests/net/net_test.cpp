// The network layer: the pool and its limit, start-up switches, the poll list,
// the server search, the commands and the send to every client.
#include "net/net.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "core/text.h"
#include "net/loopback.h"
#include "platform/ps2/sys.h"
#include "platform/sim/registers.h"
#include "server/server.h"
#include "tests/support/commands_support.h"
#include "tests/support/fatal.h"
#include "tests/support/net_support.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

class Network : public NetTest {
 protected:
  // Runs one command line as if typed at the local console and returns what it printed; anything
  // the command queues goes to the command buffer, which the tests read with
  // TestCommands_BufferText.
  std::string Run(const char* line) {
    testing::internal::CaptureStdout();
    Cmd_ExecuteLine(line, COMMAND_FROM_LOCAL);
    return testing::internal::GetCapturedStdout();
  }
};

// With a limit of 4 the pool holds 5 records, all on the free list and each marked disconnected
// until allocated; the loopback driver, at index 0, is the one started.
TEST_F(Network, StartUpBuildsThePoolAndStartsTheLoopback) {
  StartNet({}, 1, 4);
  EXPECT_EQ(net_state.pool_size, 5);  // the slots and the client's own record
  int free_count = 0;
  for (ksocket* s = net_state.free_sockets; s; s = s->next) {
    EXPECT_EQ(s->disconnected, 1);
    free_count++;
  }
  EXPECT_EQ(free_count, 5);
  EXPECT_EQ(net_state.listening, 0);
  EXPECT_EQ(net_state.host_port, 26000);
  EXPECT_EQ(net_state.drivers[0].initialized, 1);
  EXPECT_EQ(network_message.capacity, 8192);
  EXPECT_STREQ(Cvar_GetString("hostname"), "UNNAMED");
  EXPECT_STREQ(Cvar_GetString("_config_modem_hangup"), "AT H");
  EXPECT_EQ(Cvar_Find("_config_com_baud")->archive, 1);
  EXPECT_EQ(Cvar_Find("net_messagetimeout")->archive, 0);
}

struct PortCase {
  std::vector<std::string> arguments;
  int port;
  int listening;
};

// Lets the test framework print a case as its argument list instead of raw bytes.
void PrintTo(const PortCase& c, std::ostream* out) {
  for (const std::string& argument : c.arguments) *out << argument << ' ';
}

class PortSwitch : public NetTest, public testing::WithParamInterface<PortCase> {};

TEST_P(PortSwitch, SetsTheDefaultAndHostPorts) {
  StartNet(GetParam().arguments);
  EXPECT_EQ(net_state.default_port, GetParam().port);
  EXPECT_EQ(net_state.host_port, GetParam().port);
  EXPECT_EQ(net_state.listening, GetParam().listening);
}

// Each instance is named after its expected port; "0x10" parses as 16, and when two port switches
// are given the "-port" value (13) is kept over "-ipxport" (12).
INSTANTIATE_TEST_SUITE_P(Network, PortSwitch,
                         testing::Values(PortCase{{"-port", "27001"}, 27001, 0},
                                         PortCase{{"-udpport", "0x10", "-listen"}, 16, 1},
                                         PortCase{{"-ipxport", "12", "-port", "13"}, 13, 0}),
                         [](const testing::TestParamInfo<PortCase>& info) {
                           return "Port" + std::to_string(info.param.port);
                         });

// A port switch with nothing after it is fatal, and the message names "-port" whichever of the
// three switches was used.
TEST_F(Network, PortSwitchInTheLastPlaceIsFatal) {
  for (const char* option : {"-port", "-udpport", "-ipxport"})
    EXPECT_SYS_ERROR(StartNet({option}), "NET_Init: you must specify a number after -port");
}

// The allocation checks active_connections against the client maximum (2 here) before it looks at
// the free list, so it refuses even though records are free.
TEST_F(Network, AllocRefusesAtTheClientMaximumEvenWithFreeRecords) {
  StartNet({}, 2, 4);
  net_state.active_connections = 2;
  EXPECT_EQ(NET_AllocKSocket(), nullptr);
  EXPECT_NE(net_state.free_sockets, nullptr);

  net_state.active_connections = 1;
  // The clock moves 250 ms and is refreshed, so the new record's open and receive times are both
  // stamped 0.25.
  Step(250);
  NET_RefreshTime();
  ksocket* connection = NET_AllocKSocket();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(net_state.active_sockets, connection);
  EXPECT_EQ(connection->disconnected, 0);
  EXPECT_EQ(connection->can_send, 1);
  EXPECT_EQ(connection->opened_time, 0.25);
  EXPECT_EQ(connection->last_receive_time, 0.25);
  EXPECT_STREQ(connection->address_text, "UNSET ADDRESS");

  // The whole pool can be taken, then no more.
  net_state.active_connections = 0;
  // One record is already taken, so pool_size - 1 more allocations empty the pool and the next one
  // fails.
  for (int i = 1; i < net_state.pool_size; i++) EXPECT_NE(NET_AllocKSocket(), nullptr);
  EXPECT_EQ(NET_AllocKSocket(), nullptr);
}

TEST_F(Network, FreeingARecordThatIsNotActiveIsFatal) {
  StartNet({});
  ksocket* connection = NET_AllocKSocket();
  ASSERT_NE(connection, nullptr);
  NET_FreeKSocket(connection);
  EXPECT_EQ(connection->disconnected, 1);
  EXPECT_EQ(net_state.free_sockets, connection);
  // A second free is fatal because the record is no longer on the active list; closing is ignored
  // for a freed record and for null.
  EXPECT_SYS_ERROR(NET_FreeKSocket(connection), "NET_FreeKSocket: not active\n");
  // Closing it again is ignored.
  NET_CloseKSocket(connection);
  NET_CloseKSocket(nullptr);
}

TEST_F(Network, NullConnectionsGiveTheirResults) {
  StartNet({});
  TestMessage message(4);
  // Without a connection, reads and both kinds of send return -1 and NET_CanSend returns 0.
  EXPECT_EQ(NET_GetMessage(nullptr), -1);
  EXPECT_EQ(NET_SendMessage(nullptr, &message.buffer), -1);
  EXPECT_EQ(NET_SendUnreliable(nullptr, &message.buffer), -1);
  EXPECT_EQ(NET_CanSend(nullptr), 0);
}

TEST_F(Network, MaxPlayersZeroStoresOneAndStopsListening) {
  StartNet({"-listen", "4"}, 4, 4);
  Cvar_Set("deathmatch", "1");
  // Zero is raised to 1, deathmatch is forced to "0", and "listen 0" is queued.
  Run("maxplayers 0");
  EXPECT_EQ(svs.max_clients, 1);
  EXPECT_STREQ(Cvar_GetString("deathmatch"), "0");
  EXPECT_EQ(TestCommands_BufferText(), "listen 0\n");
}

TEST_F(Network, MaxPlayersAboveTheLimitStoresTheLimit) {
  StartNet({}, 1, 16);
  // 99 is lowered to 16, the limit passed to StartNet; above one player deathmatch becomes "1" and
  // "listen 1" is queued.
  std::string printed = Run("maxplayers 99");
  EXPECT_EQ(printed, "\"maxplayers\" set to \"16\"\n");
  EXPECT_EQ(svs.max_clients, 16);
  EXPECT_STREQ(Cvar_GetString("deathmatch"), "1");
  EXPECT_EQ(TestCommands_BufferText(), "listen 1\n");
}

TEST_F(Network, MaxPlayersShowsAndRefusesWhileAServerRuns) {
  StartNet({}, 3, 4);
  // With no argument the command shows the current value; while sv.active is set it refuses and
  // queues nothing.
  EXPECT_EQ(Run("maxplayers"), "\"maxplayers\" is \"3\"\n");
  sv.active = 1;
  EXPECT_EQ(Run("maxplayers 2"), "maxplayers can not be changed while a server is running.\n");
  EXPECT_EQ(svs.max_clients, 3);
  EXPECT_EQ(TestCommands_BufferText(), "");
}

TEST_F(Network, PortRefusesValuesOutsideItsRange) {
  StartNet({"-listen"}, 8, 8);
  // Values outside 1 to 65534 are rejected, leaving host_port at 26000 and nothing queued.
  for (const char* line : {"port 0", "port 65535", "port -1"}) {
    EXPECT_EQ(Run(line), "Bad value, must be between 1 and 65534\n") << line;
    EXPECT_EQ(net_state.host_port, 26000);
  }
  EXPECT_EQ(TestCommands_BufferText(), "");
  EXPECT_EQ(Run("port 65534"), "");
  EXPECT_EQ(net_state.host_port, 65534);
  EXPECT_EQ(net_state.default_port, 65534);
  // Because listening was on ("-listen"), accepting the new port queues "listen 0" and then
  // "listen 1".
  EXPECT_EQ(TestCommands_BufferText(), "listen 0\nlisten 1\n");
  EXPECT_EQ(Run("port"), "\"port\" is \"65534\"\n");
}

TEST_F(Network, ListenTakesAnyNonZeroInteger) {
  StartNet({});
  EXPECT_EQ(Run("listen"), "\"listen\" is \"0\"\n");
  // "0x10" is read as a non-zero integer and turns listening on.
  Run("listen 0x10");
  EXPECT_EQ(net_state.listening, 1);
  // With two arguments the command shows the value instead of setting it.
  EXPECT_EQ(Run("listen 0 1"), "\"listen\" is \"1\"\n");
  Run("listen 0");
  EXPECT_EQ(net_state.listening, 0);
}

// The three callbacks below append their letters here, so the test sees the order the polls ran
// in.
std::vector<std::string> poll_order;
void NET_TestPollA(void*) { poll_order.push_back("A"); }
void NET_TestPollB(void*) { poll_order.push_back("B"); }
void NET_TestPollC(void*) { poll_order.push_back("C"); }

TEST_F(Network, PollDueAtTheSameTimeAsAQueuedOneRunsFirst) {
  StartNet({});
  poll_order.clear();
  scheduled_poll a{nullptr, 0.0, NET_TestPollA, nullptr};
  scheduled_poll b{nullptr, 0.0, NET_TestPollB, nullptr};
  scheduled_poll c{nullptr, 0.0, NET_TestPollC, nullptr};
  // b is scheduled last but at the same time as a; the test expects it to run first, then a, then
  // c at 0.75.
  NET_SchedulePoll(&a, 0.5);
  NET_SchedulePoll(&c, 0.75);
  NET_SchedulePoll(&b, 0.5);

  Step(499);
  NET_RunPolls();
  EXPECT_TRUE(poll_order.empty());
  Step(1);
  NET_RunPolls();
  EXPECT_THAT(poll_order, ElementsAre("B", "A"));
  Step(250);
  NET_RunPolls();
  EXPECT_THAT(poll_order, ElementsAre("B", "A", "C"));
  // Every poll that has run has left the list.
  EXPECT_EQ(net_state.poll_list, nullptr);
}

// The header is printed at once and the search then runs as polls; the loop steps the clock 1 ms
// at a time, for at most 1600 ms, until the search ends.
TEST_F(Network, SlistListsTheLocalServerAndEndsAfterOneAndAHalfSeconds) {
  StartNet({}, 2, 4);
  sv.active = 1;
  COM_CopyString(sv.name, "e1m1");
  std::string printed = Run("slist");
  EXPECT_EQ(printed,
            "Looking for Kelvo servers...\n"
            "Server          Map             Users\n"
            "--------------- --------------- -----\n");
  EXPECT_EQ(net_state.slist_in_progress, 1);
  // A second "slist" while the search runs does nothing.
  EXPECT_EQ(Run("slist"), "");

  testing::internal::CaptureStdout();
  for (int ms = 0; ms < 1600 && net_state.slist_in_progress; ms++) {
    NET_RunPolls();
    Step(1);
  }
  printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(net_state.slist_in_progress, 0);
  // "0/ 2" is users over the client maximum, which is 2 from StartNet's first argument.
  EXPECT_EQ(printed,
            "local           e1m1             0/ 2\n"
            "== end list ==\n\n");
  EXPECT_EQ(net_state.slist_local, 1);
  EXPECT_EQ(net_state.slist_silent, 0);
}

TEST_F(Network, ConnectWithoutAHostTakesTheOnlyServerFound) {
  StartNet({}, 2, 4);
  sv.active = 1;
  COM_CopyString(sv.name, "start");
  // The connect waits for the search; a second thread is not needed because the
  // search's polls read the clock, which the test moves from a poll of its own.
  static scheduled_poll ticker;
  // The lambda has no captures, so it converts to the plain function pointer the poll needs;
  // ticker is static so the lambda can name it and reschedule itself at time 0.0, moving the clock
  // 10 ms on every pass.
  ticker = {nullptr, 0.0,
            [](void*) {
              Sim_StepTimer(10);
              NET_SchedulePoll(&ticker, 0.0);
            },
            nullptr};
  NET_SchedulePoll(&ticker, 0.0);
  testing::internal::CaptureStdout();
  ksocket* client = NET_ConnectToHost("");
  std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_NE(client, nullptr);
  EXPECT_STREQ(client->address_text, "localhost");
  EXPECT_THAT(printed, HasSubstr("Connecting to...\nlocal @ local\n\n"));
}

TEST_F(Network, SendToAllWithOnlyTheLocalClientReturnsAtOnce) {
  StartNet({}, 4, 4);
  ksocket* client = NET_ConnectToHost("local");
  ksocket* server = NET_AcceptConnection();
  ASSERT_NE(server, nullptr);
  // Slot 2 holds the same connection but is inactive and slot 3 is active but empty, so the client
  // gets exactly one copy.
  ksocket* connections[4] = {server, nullptr, server, nullptr};
  int32_t active[4] = {1, 0, 0, 1};
  TestMessage bye(1, 2);
  EXPECT_EQ(NET_SendToSlots(&bye.buffer, 5, connections, active, 4), 0);
  EXPECT_EQ(NET_GetMessage(client), 1);
  EXPECT_EQ(TestNet_Received(), bye.bytes);
  EXPECT_EQ(NET_GetMessage(client), 0);  // the inactive slot got nothing
}

// A second driver for the paths driver 0 never takes: every read moves the clock
// 100 ms and finds nothing, except that a connection whose driver word is 1
// acknowledges what it was sent.
int TestDriver_GetMessage(ksocket* connection) {
  // Every read moves the clock 100 ms, so any code that waits on these reads reaches its time
  // limit.
  Sim_StepTimer(100);
  // A driver word of 1 marks a connection that acknowledges on its next read.
  if (connection->driver_data == 1) connection->can_send = 1;
  return 0;
}
int TestDriver_Send(ksocket* connection, const sizebuf*) {
  // A send leaves the connection waiting until a read acknowledges it.
  connection->can_send = 0;
  return 1;
}
int TestDriver_CanSend(ksocket* connection) { return connection->can_send; }
void TestDriver_Close(ksocket*) {}

ksocket* TestDriver_Connection(int acknowledges) {
  // driver_level is set to 1 before the allocation, and the acknowledge flag goes into the driver
  // word that TestDriver_GetMessage checks.
  net_state.driver_level = 1;
  ksocket* connection = NET_AllocKSocket();
  connection->driver_data = static_cast<uint64_t>(acknowledges);
  return connection;
}

class RemoteDriver : public Network {
 protected:
  void SetUp() override {
    Network::SetUp();
    StartNet({}, 4, 4);
    network_driver& driver = net_state.drivers[1];
    // Driver 0 is copied so its other fields stay filled; four operations are then replaced, and a
    // driver count of 2 makes index 1 usable.
    driver = net_state.drivers[0];
    driver.name = "Test";
    driver.get_message = TestDriver_GetMessage;
    driver.send_message = TestDriver_Send;
    driver.can_send = TestDriver_CanSend;
    driver.close = TestDriver_Close;
    net_state.driver_count = 2;
  }
};

TEST_F(RemoteDriver, SendToSlotsWaitsForAcknowledgementsUntilTheLimit) {
  ksocket* connections[3] = {TestDriver_Connection(1), TestDriver_Connection(0), TestDriver_Connection(1)};
  int32_t active[3] = {1, 1, 1};
  connections[2]->can_send = 0;  // still waiting for an earlier message
  TestMessage bye(1, 2);
  // The second never acknowledges; the clock moves only through the reads.
  EXPECT_EQ(NET_SendToSlots(&bye.buffer, 5, connections, active, 3), 1);
  EXPECT_GT(Sys_ReadClock(), 5.0f);
  EXPECT_LT(Sys_ReadClock(), 6.0f);
}

TEST_F(RemoteDriver, SilentConnectionTimesOut) {
  Cvar_Set("net_messagetimeout", "1");
  ksocket* connection = TestDriver_Connection(0);
  Step(1000);
  EXPECT_EQ(NET_GetMessage(connection), 0);  // exactly one second: not yet (the read moves the clock on)
  EXPECT_EQ(connection->disconnected, 0);
  // The previous read moved the clock to 1.1 s, past the one-second limit, so this read
  // disconnects the record and returns -1.
  EXPECT_EQ(NET_GetMessage(connection), -1);
  EXPECT_EQ(connection->disconnected, 1);
}

TEST_F(Network, ShutdownClosesEveryConnectionAndTheRecordingFile) {
  Prepare({}, 2, 4);
  // The recording is opened before NET_Init, so shutdown has a file to close.
  TestNet_OpenRecording("kelvo.vcr", {});
  NET_Init();
  ASSERT_NE(NET_ConnectToHost("local"), nullptr);
  ASSERT_NE(NET_AcceptConnection(), nullptr);
  testing::internal::CaptureStdout();
  // Shutdown prints the file's closing, sets vcr_file back to -1, stops the loopback driver and
  // clears both of its ends.
  NET_ShutdownAll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Closing vcrfile.\n");
  EXPECT_EQ(net_state.active_sockets, nullptr);
  EXPECT_EQ(net_state.drivers[0].initialized, 0);
  EXPECT_EQ(net_state.vcr_file, -1);
  EXPECT_EQ(loop_client, nullptr);
  EXPECT_EQ(loop_server, nullptr);
}

}  // namespace
