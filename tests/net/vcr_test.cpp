// Network recording and playback: a recorded session replays to the same network
// events, identical runs give identical files, a recording ends its replay after
// the recorded run's last frame, and damaged or mismatched files stop with their
// messages.
#include "net/vcr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/msg.h"
#include "host/host.h"
#include "net/net.h"
#include "platform/sim/registers.h"
#include "tests/support/fatal.h"
#include "tests/support/files_support.h"
#include "tests/support/net_support.h"
#include "tools/kit/fuzz_seeds.h"

using testing::HasSubstr;

namespace {

constexpr int SESSION_FRAMES = 12;

std::string Hex(const std::vector<unsigned char>& bytes) {
  std::string text;
  char digits[4];
  for (unsigned char b : bytes) {
    std::snprintf(digits, sizeof(digits), "%02x", b);
    text += digits;
  }
  return text;
}

// One line per event of the server's side, printed as it happens.
void Log(std::string* log, const std::string& line) {
  *log += line + "\n";
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// A scripted run: every 20 ms the server accepts new connections, reads what each
// one sent and answers; in the recorded run a local client connects, sends both
// kinds of message and reads the answers. Playback runs the server's side alone.
std::string Session(bool with_client) {
  std::string log;
  ksocket* client = nullptr;
  std::vector<ksocket*> connections;
  for (int frame = 0; frame < SESSION_FRAMES; frame++) {
    Sim_StepTimer(20);
    host_globals.host_time += 0.02;
    if (with_client && frame == 1) client = NET_ConnectToHost("local");
    if (client && frame >= 2) {
      if (frame % 3 == 0 && NET_CanSend(client)) {
        TestMessage reliable(30 + frame, frame);
        NET_SendMessage(client, &reliable.buffer);
      }
      TestMessage move(8, 100 + frame);
      NET_SendUnreliable(client, &move.buffer);
    }

    while (ksocket* connection = NET_AcceptConnection()) {
      connections.push_back(connection);
      Log(&log, std::string("accept ") + connection->address_text);
    }
    Log(&log, "no more connections");
    for (ksocket* connection : connections) {
      int result;
      while ((result = NET_GetMessage(connection)) > 0)
        Log(&log, "get " + std::to_string(result) + " " + Hex(TestNet_Received()));
      Log(&log, "get " + std::to_string(result));
      if (NET_CanSend(connection)) {
        TestMessage answer(5, frame);
        Log(&log, "send " + std::to_string(NET_SendMessage(connection, &answer.buffer)));
      } else {
        Log(&log, "cannot send");
      }
      TestMessage datagram(12, frame * 2);
      Log(&log, "datagram " + std::to_string(NET_SendUnreliable(connection, &datagram.buffer)));
    }

    // The client reads every other frame, so the server sometimes has to wait.
    if (client && frame % 2 == 0)
      while (NET_GetMessage(client) > 0) {
      }
  }
  return log;
}

class Recording : public NetTest {
 protected:
  // Records a session with "-record" in a child process; its log goes to log_name.
  void Record(const std::string& file_name, const std::string& log_name) {
    EXPECT_EXIT(
        {
          Prepare({"-record"}, 1, 4);
          TestNet_OpenRecording(file_name, {"-record"});
          NET_Init();
          std::string log = Session(true);
          // One more call, whose record playback reads ahead into the end.
          NET_AcceptConnection();
          NET_ShutdownAll();
          WriteHostFile(log_name, log);
          std::exit(0);
        },
        testing::ExitedWithCode(0), "");
  }

  // Starts playback of the file (the header skipped, as the host start-up does).
  void StartPlayback(const std::string& file_name) {
    Prepare({"-playback"}, 1, 4);
    TestNet_OpenPlayback(file_name);
    NET_Init();
  }

  // Writes a recording file of the header and these records, and starts playback.
  void Play(const std::string& records) {
    WriteHostFile("kelvo.vcr", TestNet_Header({"-playback"}) + records);
    StartPlayback("kelvo.vcr");
  }
};

TEST_F(Recording, PlaybackReplaysTheServersSideOfARecordedRun) {
  Record("kelvo.vcr", "recorded.log");
  std::string recorded = ReadHostFile("recorded.log");
  ASSERT_THAT(recorded, HasSubstr("accept LOCAL\n"));
  ASSERT_THAT(recorded, HasSubstr("get 1 "));
  ASSERT_THAT(recorded, HasSubstr("get 2 "));
  ASSERT_THAT(recorded, HasSubstr("cannot send\n"));

  // Playback makes no client: the same server calls get the same results and
  // messages, and the run ends when the records do.
  EXPECT_EXIT(
      {
        KELVO_TO_STDERR();
        StartPlayback("kelvo.vcr");
        Session(false);
        NET_AcceptConnection();
      },
      testing::ExitedWithCode(1), HasSubstr(recorded + "Sys_Error: === END OF PLAYBACK===\n"));
}

TEST_F(Recording, IdenticalRunsGiveIdenticalFiles) {
  Record("first.vcr", "first.log");
  Record("second.vcr", "second.log");
  std::string first = ReadHostFile("first.vcr");
  ASSERT_NE(first, "<missing>");
  EXPECT_EQ(first, ReadHostFile("second.vcr"));

  // The header, then the first frame's accept record: time 0.02, operation 1,
  // four zero bytes, identifier 0.
  std::string header = TestNet_Header({"-record"});
  ASSERT_GT(first.size(), header.size() + VCR_HEAD_SIZE);
  EXPECT_EQ(first.substr(0, header.size()), header);
  EXPECT_EQ(first.substr(header.size(), VCR_HEAD_SIZE), TestNet_Head(1.0 + 0.02, VCR_OP_ACCEPT, 0));
}

TEST_F(Recording, ARunWithoutConnectionsRecordsOneAcceptPerCall) {
  Prepare({"-record", "-dedicated"}, 1, 4);
  TestNet_OpenRecording("kelvo.vcr", {"-record", "-dedicated"});
  NET_Init();
  for (int frame = 0; frame < 3; frame++) {
    host_globals.host_time += 0.25;
    EXPECT_EQ(NET_AcceptConnection(), nullptr);
  }
  testing::internal::CaptureStdout();
  NET_ShutdownAll();
  testing::internal::GetCapturedStdout();
  std::string expected = TestNet_Header({"-record", "-dedicated"});
  for (double time : {1.25, 1.5, 1.75}) expected += TestNet_Head(time, VCR_OP_ACCEPT, 0);
  EXPECT_EQ(ReadHostFile("kelvo.vcr"), expected);
}

// The records of one accepted connection (identifier 5) at host time 1.
std::string Accept5() {
  return TestNet_Head(1.0, VCR_OP_ACCEPT, 5) + std::string("client") + std::string(58, '\0');
}

TEST_F(Recording, ReplayedAcceptCarriesTheRecordedIdentifierAndAddress) {
  Play(Accept5() + TestNet_Head(1.0, VCR_OP_GETMESSAGE, 5) + TestFiles_Long(2) + TestFiles_Long(3) + "abc" +
       TestNet_Head(1.0, VCR_OP_CANSEND, 5) + TestFiles_Long(1) + TestNet_Head(1.0, VCR_OP_SENDMESSAGE, 5) +
       TestFiles_Long(-1) + TestNet_Head(1.0, VCR_OP_GETMESSAGE, 5) + TestFiles_Long(0) +
       TestNet_Head(1.0, VCR_OP_ACCEPT, 0));
  ksocket* connection = NET_AcceptConnection();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->driver_data, 5u);
  EXPECT_STREQ(connection->address_text, "client");
  EXPECT_EQ(NET_GetMessage(connection), 2);
  EXPECT_EQ(TestNet_Received(), (std::vector<unsigned char>{'a', 'b', 'c'}));
  EXPECT_EQ(NET_CanSend(connection), 1);
  TestMessage ignored(3);
  EXPECT_EQ(NET_SendUnreliable(connection, &ignored.buffer), -1);
  EXPECT_EQ(NET_GetMessage(connection), 0);
  EXPECT_EQ(NET_ConnectToHost("local"), nullptr);
  EXPECT_SYS_ERROR(NET_AcceptConnection(), "=== END OF PLAYBACK===\n");
}

TEST_F(Recording, MismatchedTimeStops) {
  Play(TestNet_Head(1.0 + 1.0 / 72.0, VCR_OP_ACCEPT, 0));
  EXPECT_SYS_ERROR(NET_AcceptConnection(), "VCR missmatch");
}

TEST_F(Recording, MismatchedOperationStops) {
  Play(Accept5() + TestNet_Head(1.0, VCR_OP_SENDMESSAGE, 5) + TestFiles_Long(1));
  ksocket* connection = NET_AcceptConnection();
  ASSERT_NE(connection, nullptr);
  EXPECT_SYS_ERROR(NET_GetMessage(connection), "VCR missmatch");
}

TEST_F(Recording, MismatchedIdentifierStops) {
  Play(Accept5() + TestNet_Head(1.0, VCR_OP_CANSEND, 6) + TestFiles_Long(1));
  ksocket* connection = NET_AcceptConnection();
  ASSERT_NE(connection, nullptr);
  EXPECT_SYS_ERROR(NET_CanSend(connection), "VCR missmatch");
}

TEST_F(Recording, BadOperationStops) {
  WriteHostFile("kelvo.vcr", TestNet_Header({"-playback"}) + TestNet_Head(1.0, 5, 0));
  Prepare({"-playback"}, 1, 4);
  TestNet_OpenPlayback("kelvo.vcr");
  EXPECT_SYS_ERROR(NET_Init(), "VCR_ReadNext: bad op");
}

TEST_F(Recording, TruncatedFilesStop) {
  struct Case {
    std::string records;
    const char* message;
  };
  const Case cases[] = {
      {"", "=== END OF PLAYBACK===\n"},
      {TestNet_Head(1.0, VCR_OP_ACCEPT, 0).substr(0, 10), "VCR: kelvo.vcr ends inside a record"},
      {Accept5().substr(0, 40), "VCR: kelvo.vcr ends inside a record"},
      {Accept5() + TestNet_Head(1.0, VCR_OP_GETMESSAGE, 5) + TestFiles_Long(1) + TestFiles_Long(10) + "abc",
       "VCR: kelvo.vcr ends inside a record"},
  };
  for (const Case& c : cases) {
    EXPECT_SYS_ERROR(
        {
          Play(c.records);
          ksocket* connection = NET_AcceptConnection();
          NET_GetMessage(connection);
        },
        c.message);
  }
}

TEST_F(Recording, MessageLengthsThatDoNotFitAreRefused) {
  for (int length : {8193, -1, 0x7fffffff}) {
    EXPECT_SYS_ERROR(
        {
          Play(Accept5() + TestNet_Head(1.0, VCR_OP_GETMESSAGE, 5) + TestFiles_Long(1) +
               TestFiles_Long(length) + std::string(16, 'x'));
          NET_GetMessage(NET_AcceptConnection());
        },
        "VCR_GetMessage: bad message length " + std::to_string(length) + " in kelvo.vcr");
  }
  // A full-sized message fits.
  Play(Accept5() + TestNet_Head(1.0, VCR_OP_GETMESSAGE, 5) + TestFiles_Long(1) + TestFiles_Long(8192) +
       std::string(8192, 'y') + TestNet_Head(1.0, VCR_OP_ACCEPT, 0));
  EXPECT_EQ(NET_GetMessage(NET_AcceptConnection()), 1);
  EXPECT_EQ(network_message.length, 8192);
}

TEST_F(Recording, BadResultAndAcceptWithoutARecordStop) {
  EXPECT_SYS_ERROR(
      {
        Play(Accept5() + TestNet_Head(1.0, VCR_OP_GETMESSAGE, 5) + TestFiles_Long(7));
        NET_GetMessage(NET_AcceptConnection());
      },
      "VCR_GetMessage: bad result 7 in kelvo.vcr");
  EXPECT_SYS_ERROR(
      {
        Play(Accept5() + Accept5() + Accept5() + Accept5() + Accept5() + Accept5());
        for (int i = 0; i < 6; i++) NET_AcceptConnection();
      },
      "VCR_AcceptConnection: no free ksocket for a recorded connection");
}

// A recorded run that quit after its last frame holds, at the time its next frame
// would have had, the sends and reads of its server's shutdown and no accept: a
// replay meets them where its next frame starts, and they end the playback. Records
// that go on past them, or an accept among them, are a difference like any other.
TEST_F(Recording, WhatTheRecordedRunDidAfterItsLastFrameEndsThePlayback) {
  const std::string shutdown = TestNet_Head(1.0, VCR_OP_CANSEND, 5) + TestFiles_Long(0) +
                               TestNet_Head(1.0, VCR_OP_GETMESSAGE, 5) + TestFiles_Long(1) +
                               TestFiles_Long(2) + "\x02\x01" + TestNet_Head(1.0, VCR_OP_SENDMESSAGE, 5) +
                               TestFiles_Long(-1);
  struct Case {
    std::string records;
    const char* message;
  };
  const Case cases[] = {
      {shutdown, "=== END OF PLAYBACK===\n"},
      {TestNet_Head(1.0, VCR_OP_SENDMESSAGE, 5) + TestFiles_Long(1), "=== END OF PLAYBACK===\n"},
      // A level change: the shutdown, then the new level's frame.
      {shutdown + TestNet_Head(1.0, VCR_OP_ACCEPT, 0), "VCR missmatch"},
      {shutdown + TestNet_Head(1.02, VCR_OP_ACCEPT, 0), "VCR missmatch"},
      {shutdown + TestNet_Head(1.02, VCR_OP_SENDMESSAGE, 5) + TestFiles_Long(1), "VCR missmatch"},
      // Not this frame's time: a difference.
      {TestNet_Head(1.02, VCR_OP_SENDMESSAGE, 5) + TestFiles_Long(1), "VCR missmatch"},
      {shutdown.substr(0, shutdown.size() - 2), "VCR: kelvo.vcr ends inside a record"},
      {TestNet_Head(1.0, VCR_OP_GETMESSAGE, 5) + TestFiles_Long(9),
       "VCR_GetMessage: bad result 9 in kelvo.vcr"},
  };
  for (const Case& c : cases) {
    EXPECT_SYS_ERROR(
        {
          Play(c.records);
          NET_AcceptConnection();
        },
        c.message)
        << c.message;
  }
  // The same records met by a replayed send, not at a frame's start, replay.
  Play(Accept5() + shutdown + TestNet_Head(1.0, VCR_OP_ACCEPT, 0) + TestNet_Head(1.0, VCR_OP_ACCEPT, 0));
  ksocket* connection = NET_AcceptConnection();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(NET_CanSend(connection), 0);
  EXPECT_EQ(NET_GetMessage(connection), 1);
  TestMessage ignored(3);
  EXPECT_EQ(NET_SendMessage(connection, &ignored.buffer), -1);
  EXPECT_EQ(NET_AcceptConnection(), nullptr);
}

// A replayed connection's other end is open where the recorded run asked whether
// it could send on it, and closed elsewhere, as the recorded run found it: its
// server skipped a client whose end had closed.
TEST_F(Recording, AReplayedConnectionIsClosedWhereTheRecordedRunFoundItClosed) {
  Play(Accept5() + TestNet_Head(1.0, VCR_OP_CANSEND, 5) + TestFiles_Long(1) +
       TestNet_Head(1.0, VCR_OP_SENDMESSAGE, 5) + TestFiles_Long(-1) + TestNet_Head(1.0, VCR_OP_CANSEND, 6) +
       TestFiles_Long(1) + TestNet_Head(1.02, VCR_OP_CANSEND, 5) + TestFiles_Long(1));
  ksocket* connection = NET_AcceptConnection();
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(NET_PeerClosed(connection), 0) << "it asked";
  EXPECT_EQ(NET_CanSend(connection), 1);
  EXPECT_EQ(NET_PeerClosed(connection), 1) << "it sent without asking";
  TestMessage ignored(3);
  EXPECT_EQ(NET_SendMessage(connection, &ignored.buffer), -1);
  EXPECT_EQ(NET_PeerClosed(connection), 1) << "it asked about another connection";
  connection->driver_data = 6;
  EXPECT_EQ(NET_CanSend(connection), 1);
  connection->driver_data = 5;
  EXPECT_EQ(NET_PeerClosed(connection), 1) << "it asked in a later frame";
  host_globals.host_time = 1.02;
  EXPECT_EQ(NET_PeerClosed(connection), 0) << "that frame";
}

// A run that stops before its next frame for a cause of its own (the stand-in's
// frame limit) has replayed the whole recording only when nothing but the recorded
// run's own end, at this time, is left; otherwise it was cut short, and says so
// with its cause instead of reporting a difference.
TEST_F(Recording, AReplayStoppedBeforeTheRecordingsEndSaysItWasCutShort) {
  const std::string shutdown = TestNet_Head(1.0, VCR_OP_SENDMESSAGE, 5) + TestFiles_Long(-1) +
                               TestNet_Head(1.0, VCR_OP_CANSEND, 5) + TestFiles_Long(0);
  const std::string later_shutdown = TestNet_Head(1.02, VCR_OP_SENDMESSAGE, 5) + TestFiles_Long(-1);
  const char* const end = "=== END OF PLAYBACK===\n";
  const char* const cut = "=== PLAYBACK CUT SHORT BY THE FRAME LIMIT ===\n";
  struct Case {
    std::string records;
    const char* message;
  };
  const Case cases[] = {
      {shutdown, end},
      {TestNet_Head(1.0, VCR_OP_ACCEPT, 0), cut},              // the next frame
      {TestNet_Head(1.02, VCR_OP_ACCEPT, 0), cut},             // a later frame
      {later_shutdown, cut},                                   // a later frame's end
      {shutdown + TestNet_Head(1.0, VCR_OP_ACCEPT, 0), cut},   // a level change
      {shutdown + TestNet_Head(1.02, VCR_OP_ACCEPT, 0), cut},  // frames after a level change
      {shutdown.substr(0, shutdown.size() - 2), "VCR: kelvo.vcr ends inside a record"},
  };
  for (const Case& c : cases) {
    EXPECT_SYS_ERROR(
        {
          Play(c.records);
          VCR_StopBeforeNextFrame("THE FRAME LIMIT");
        },
        c.message)
        << c.message;
  }
}

// The kit's seed recording for the fuzz target is a session that the target's
// calls (this file's session, without a client) replay to its end.
TEST_F(Recording, TheKitsSeedRecordingPlaysToItsEnd) {
  std::string seed;
  for (const kit_fuzz_seed& s : Kit_FuzzSeeds())
    if (s.target == "recording" && s.name == "session.vcr") seed.assign(s.data.begin(), s.data.end());
  ASSERT_FALSE(seed.empty());
  WriteHostFile("kelvo.vcr", seed);
  EXPECT_EXIT(
      {
        KELVO_TO_STDERR();
        StartPlayback("kelvo.vcr");
        Session(false);
      },
      testing::ExitedWithCode(1),
      HasSubstr("no more connections\naccept LOCAL\nno more connections\nget 1 01020304\nget 0\nsend 1\n"
                "Sys_Error: === END OF PLAYBACK===\n"));
}

}  // namespace
