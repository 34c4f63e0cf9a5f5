// Client input: the button fractions, console-held buttons, the move message's
// layout, the moves held back at the start of a level and the one-time impulse.
#include "client/client_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "client/client.h"
#include "client/client_main.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "host/host.h"
#include "tests/support/client_support.h"

namespace {

// Each test gets a started client from ClientTest and StartClient; the helpers run console text,
// sign on, and send one move, and the tests check it as the server side receives it.
class ClientMoves : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    StartClient();
  }
  // Runs console text as typed.
  static void Run(const char* text) {
    Cbuf_AddText(text);
    Cbuf_ExecuteBuffered();
  }
  // Connected and fully signed on, with the moves of the level's start used up.
  void SignedOn() {
    Connect();
    cl_session.signon = CLIENT_SIGNONS;
    // A move count of 2 means the level's held-back moves are used up, so the next move is really
    // sent.
    cl.move_count = 2;
  }
  // The next move the server side received, as bytes.
  std::vector<unsigned char> SendAndReceive() {
    // Zeroed, so any field the build leaves alone is sent as zero.
    move_command command{};
    CL_BuildMoveCommand(&command);
    CL_SendMove(&command);
    return ServerReceive();
  }
};

TEST_F(ClientMoves, FractionFollowsHeldAndEdgeBitsThenClearsTheEdges) {
  struct Case {
    int state;
    float fraction;
  };
  // Held alone gives 1 and nothing gives 0; held with the pressed edge gives 0.5; both edges give
  // 0.25, or 0.75 with held. A single edge that does not match the held bit gives 0.
  const Case cases[] = {
      {BUTTON_HELD | BUTTON_PRESSED, 0.5f},
      {BUTTON_PRESSED, 0},
      {BUTTON_HELD | BUTTON_RELEASED, 0},
      {BUTTON_RELEASED, 0},
      {BUTTON_HELD, 1.0f},
      {0, 0},
      {BUTTON_HELD | BUTTON_PRESSED | BUTTON_RELEASED, 0.75f},
      {BUTTON_PRESSED | BUTTON_RELEASED, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    button_state button{{0, 0}, c.state};
    EXPECT_EQ(CL_ButtonFraction(&button), c.fraction);
    // Each sample keeps only the held bit, so the next frame sees no edges.
    EXPECT_EQ(button.state, c.state & BUTTON_HELD);
  }
}

TEST_F(ClientMoves, KeyPressedAndReleasedWithinAFrameGivesAQuarter) {
  // A press and release by key 200 in one frame leave both edges and no held bit, giving 0.25.
  // Pressing again adds held (0.75), and the next sample, with its edges cleared, gives 1.
  Run("+forward 200\n-forward 200\n");
  EXPECT_EQ(CL_ButtonFraction(&button_forward), 0.25f);
  // Pressed again before the frame: held, with both edges.
  Run("+forward 200\n-forward 200\n+forward 200\n");
  EXPECT_EQ(CL_ButtonFraction(&button_forward), 0.75f);
  EXPECT_EQ(CL_ButtonFraction(&button_forward), 1.0f);
}

TEST_F(ClientMoves, ConsoleForwardHoldsUntilConsoleRelease) {
  Run("+forward\n");
  // A bare "+forward" holds the button with -1 as its key. A release by another key (87) leaves it
  // held, and only a bare "-forward" lets it go.
  EXPECT_EQ(button_forward.keys_down[0], -1);
  Run("-forward 87\n");  // a key release of another key
  EXPECT_EQ(CL_ButtonFraction(&button_forward), 0.5f);
  EXPECT_EQ(CL_ButtonFraction(&button_forward), 1.0f);
  Run("-forward\n");
  EXPECT_EQ(CL_ButtonFraction(&button_forward), 0.0f);
  EXPECT_EQ(button_forward.state, 0);
}

TEST_F(ClientMoves, ThirdKeyIsRefusedAndRepeatsChangeNothing) {
  // Key 1 twice is a repeat, so key 2 is the second key and key 3 is refused. Because no sample
  // came between the press and the final release, both edges stay set.
  Run("+attack 1\n+attack 1\n+attack 2\n");
  testing::internal::CaptureStdout();
  Run("+attack 3\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Three keys down for a button!\n");
  Run("-attack 1\n");
  EXPECT_EQ(button_attack.state & BUTTON_HELD, BUTTON_HELD) << "key 2 still holds it";
  Run("-attack 2\n");
  EXPECT_EQ(button_attack.state, BUTTON_PRESSED | BUTTON_RELEASED) << "pressed and released before a sample";
}

TEST_F(ClientMoves, MoveMessageIsSixteenBytesInItsLayout) {
  SignedOn();
  cl.message_times[0] = 12.5;
  cl.view_angles[0] = 45;
  cl.view_angles[1] = 90;
  Run("+forward 10\n+moveright 11\n+jump 12\nimpulse 7\n");
  host_globals.frame_time = 0;  // no turning
  const std::vector<unsigned char> bytes = SendAndReceive();
  // 1 command byte + 4 float + 3 angle bytes + 3 shorts + button byte + impulse byte = 16. Forward
  // is at bytes 8–9, buttons at 14 and impulse at 15.
  ASSERT_EQ(bytes.size(), 16u);
  TestServerMessage expected;
  expected.Byte(clc_move).Float(12.5f).Angle(45).Angle(90).Angle(0);
  // A press in this frame gives a fraction of 0.5, so the shorts are half of the forward and side
  // speeds of 200 and 350.
  expected.Short(100).Short(175).Short(0);  // half a frame of each: pressed this frame
  expected.Byte(MOVE_BUTTON_JUMP).Byte(7);
  EXPECT_EQ(bytes, std::vector<unsigned char>(expected.data, expected.data + 16));
}

TEST_F(ClientMoves, SpeedKeyDoublesMovesAndTurnsFaster) {
  SignedOn();
  Run("+speed 1\n+forward 2\n+left 3\n");
  move_command command{};
  // With the edges cleared, the second build sees only held (fraction 1), so +speed doubles 200 to
  // 400. The yaw turns 0.1 s × 1.5 × 140 = 21 degrees.
  CL_BuildMoveCommand(&command);  // clears the edges
  host_globals.frame_time = 0.1;
  cl.view_angles[1] = 0;
  CL_BuildMoveCommand(&command);
  EXPECT_EQ(command.forward_move, 400);
  EXPECT_NEAR(cl.view_angles[1], 0.1f * 1.5f * 140, 0.01f);  // yaw is wrapped in 1/65536 turns
}

TEST_F(ClientMoves, LookingStopsAtItsLimits) {
  SignedOn();
  // A 10-second frame overshoots in one step, so pitch stops at -70 going up and at 80 going down.
  // The second call checks that it stays there.
  host_globals.frame_time = 10;
  Run("+lookup 1\n");
  CL_AdjustViewAngles();
  EXPECT_EQ(cl.view_angles[0], -70);
  Run("-lookup 1\n+lookdown 2\n");
  CL_AdjustViewAngles();
  CL_AdjustViewAngles();
  EXPECT_EQ(cl.view_angles[0], 80);
}

TEST_F(ClientMoves, FirstTwoMovesOfEachLevelAreHeldBack) {
  Connect();
  cl_session.signon = CLIENT_SIGNONS;
  for (int level = 0; level < 2; level++) {
    // On each level, moves one and two send nothing and the third sends 16 bytes. move_count
    // counts all three.
    cl.move_count = 0;  // a new level clears the client state
    EXPECT_TRUE(SendAndReceive().empty());
    EXPECT_TRUE(SendAndReceive().empty());
    EXPECT_EQ(SendAndReceive().size(), 16u);
    EXPECT_EQ(cl.move_count, 3);
  }
}

TEST_F(ClientMoves, ImpulseAndATapOfJumpAreSentOnce) {
  SignedOn();
  // The tap's pressed edge sets the jump bit even though the key is already up. The impulse goes
  // once and the second move carries zeros.
  Run("impulse 9\n+jump 5\n-jump 5\n");
  std::vector<unsigned char> first = SendAndReceive();
  ASSERT_EQ(first.size(), 16u);
  EXPECT_EQ(first[14], MOVE_BUTTON_JUMP) << "the pressed edge counts";
  EXPECT_EQ(first[15], 9);
  std::vector<unsigned char> second = SendAndReceive();
  ASSERT_EQ(second.size(), 16u);
  EXPECT_EQ(second[14], 0);
  EXPECT_EQ(second[15], 0);
}

TEST_F(ClientMoves, NothingIsBuiltBeforeSignonStepFour) {
  Connect();
  cl_session.signon = 3;
  Run("+forward 1\n");
  move_command command{};
  command.forward_move = 5;
  // Below the last sign-on step the build leaves the command untouched (5 stays) and does not
  // sample buttons, so the edges remain.
  CL_BuildMoveCommand(&command);
  EXPECT_EQ(command.forward_move, 5);
  EXPECT_EQ(button_forward.state, BUTTON_HELD | BUTTON_PRESSED) << "the edge waits for the next sample";
}

TEST_F(ClientMoves, HugeSpeedsAreHeldToTheShortRange) {
  SignedOn();
  Cvar_Set("cl_forwardspeed", "100000");
  Run("+forward 1\n");
  std::vector<unsigned char> bytes = SendAndReceive();
  ASSERT_EQ(bytes.size(), 16u);
  // 100000 is held at 32767 in the little-endian forward short.
  EXPECT_EQ(bytes[8] | (bytes[9] << 8), 32767);
}

}  // namespace
