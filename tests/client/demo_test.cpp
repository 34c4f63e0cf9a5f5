// Demos: a recording of a short play on the sample game replays to the same
// client states; each block keeps the view angles it was recorded with; a demo's
// end with nothing to play next brings the console up at once; damaged demos (cut
// short, too long or negative blocks, a time that is not finite, a demo in a pack
// followed by other members) end playback or the game cleanly, and one cut short,
// in a block's header or its message, says so and lets the loop go on behind the
// loading screen; a failed "map" stops the loop; a time demo reads one block a
// frame and reports; a demo's forced CD track is played; keep-alives are never
// recorded; a recording is a ".dem" file whose whole path fits; the commands'
// refusals and the recording that another "record" finishes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "client/client.h"
#include "client/client_main.h"
#include "client/demo.h"
#include "client/menu.h"
#include "client/screen.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/files.h"
#include "core/keys.h"
#include "core/msg.h"
#include "core/sizebuf.h"
#include "host/host.h"
#include "net/net.h"
#include "platform/ps2/cdaudio.h"
#include "platform/ps2/display.h"
#include "platform/sim/pad.h"
#include "render/model.h"
#include "server/server.h"
#include "tests/support/client_support.h"
#include "tests/support/fatal.h"
#include "tests/support/game_support.h"
#include "tests/support/host_support.h"
#include "tools/kit/demo_writer.h"
#include "tools/kit/pack_writer.h"

namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

// What the client shows after a frame: the newest message's time, the view
// entity's newest position, health and every entity's newest position.
std::string ClientState() {
  std::string state = "time " + std::to_string(cl.message_times[0]) + " health " +
                      std::to_string(cl.stats[STAT_HEALTH]) + " view " + std::to_string(cl.view_entity);
  for (int i = 1; i < cl.entity_count; i++) {
    const render_entity& e = client_entities[i];
    if (!e.model) continue;
    state += " | " + std::to_string(i) + " " + e.model->name + " " + std::to_string(e.message_origins[0][0]) +
             " " + std::to_string(e.message_origins[0][1]) + " " + std::to_string(e.message_origins[0][2]) +
             " f" + std::to_string(e.frame);
  }
  return state;
}

// Appends the state when it differs from the last one kept.
void Keep(std::vector<std::string>& states) {
  if (cl_session.signon != CLIENT_SIGNONS) return;
  const std::string state = ClientState();
  if (states.empty() || states.back() != state) states.push_back(state);
}

kit_bytes ReadDemo(const char* name) {
  kit_bytes bytes;
  Kit_ReadFile(TestGame_File(name), bytes);
  return bytes;
}

// The engine on the sample game, a short play recorded as "play.dem": the sign-on
// and 20 frames walking forward. The states the client showed are returned.
std::vector<std::string> RecordPlay(std::string* output = nullptr) {
  TestGame_Init();
  testing::internal::CaptureStdout();
  Cbuf_AddText("record play start\n");
  Sim_SetPadStick(0, sim_stick::left_y, 0);
  std::vector<std::string> states;
  for (int frame = 0; frame < 40; frame++) {
    Host_ProfiledFrame(0.1f);
    Keep(states);
  }
  Cbuf_AddText("stop\n");
  Host_ProfiledFrame(0.1f);
  const std::string printed = testing::internal::GetCapturedStdout();
  if (output) *output = printed;
  return states;
}

// Plays the demo to its end (at most `limit` frames); the states the client showed.
std::vector<std::string> PlayBack(const std::string& command, int limit = 200) {
  Cbuf_AddText(command.c_str());
  std::vector<std::string> states;
  for (int frame = 0; frame < limit; frame++) {
    Host_ProfiledFrame(0.1f);
    Keep(states);
    if (frame > 2 && !cl_session.demo_playback) break;
  }
  return states;
}

// The positions of the blocks of a demo: after the header, each at its length.
std::vector<std::size_t> BlockStarts(const kit_bytes& demo) {
  std::vector<std::size_t> starts;
  std::size_t at = 0;
  while (at < demo.size() && demo[at] != '\n') at++;
  at++;
  while (at + DEMO_BLOCK_HEADER <= demo.size()) {
    starts.push_back(at);
    at += DEMO_BLOCK_HEADER + static_cast<std::size_t>(Kit_GetLong(demo, at));
  }
  return starts;
}

TEST(Demos, ARecordedPlayReplaysToTheSameStates) {
  std::string output;
  const std::vector<std::string> recorded = RecordPlay(&output);
  EXPECT_THAT(output, HasSubstr("recording to mass:/ov1/play.dem.\n"));
  EXPECT_THAT(output, HasSubstr("Completed demo\n"));
  ASSERT_GT(recorded.size(), 10u);

  const kit_bytes demo = ReadDemo("play.dem");
  ASSERT_GT(demo.size(), 100u);
  EXPECT_EQ(std::string(demo.begin(), demo.begin() + 3), "-1\n");
  const std::vector<std::size_t> blocks = BlockStarts(demo);
  ASSERT_FALSE(blocks.empty());
  // The last block is the one-byte disconnect, and the blocks fill the file.
  EXPECT_EQ(Kit_GetLong(demo, blocks.back()), 1);
  EXPECT_EQ(demo.back(), svc_disconnect);
  EXPECT_EQ(blocks.back() + DEMO_BLOCK_HEADER + 1, demo.size());

  // Played at its own pace, the client shows recorded states in their order (a
  // frame may pass over some); as a time demo, one block a frame, it shows each.
  testing::internal::CaptureStdout();
  const std::vector<std::string> paced = PlayBack("playdemo play\n");
  const std::string played = testing::internal::GetCapturedStdout();
  EXPECT_THAT(played, HasSubstr("Playing demo from play.dem.\n"));
  EXPECT_THAT(played, Not(HasSubstr("Host_Error")));
  EXPECT_EQ(cl_session.demo_playback, 0);
  EXPECT_EQ(cl_session.state, CONNECTION_DISCONNECTED);
  EXPECT_GT(paced.size(), recorded.size() / 2);
  std::size_t next = 0;
  for (const std::string& state : paced) {
    while (next < recorded.size() && recorded[next] != state) next++;
    ASSERT_LT(next, recorded.size()) << "not a recorded state, or out of order: " << state;
  }
  EXPECT_EQ(paced.back(), recorded.back());

  testing::internal::CaptureStdout();
  const std::vector<std::string> timed = PlayBack("timedemo play\n");
  testing::internal::GetCapturedStdout();
  // The frame that completes the sign-on reads on: the first full state passes.
  ASSERT_EQ(timed.size() + 1, recorded.size());
  for (std::size_t i = 0; i < timed.size(); i++) EXPECT_EQ(timed[i], recorded[i + 1]) << "state " << i;
}

// Frames of 0.1 s; what they printed.
std::string RunFrames(int count) {
  testing::internal::CaptureStdout();
  for (int frame = 0; frame < count; frame++) Host_ProfiledFrame(0.1f);
  return testing::internal::GetCapturedStdout();
}

// A command typed at the console; what it printed.
std::string RunLocal(const std::string& line) {
  testing::internal::CaptureStdout();
  Cmd_ExecuteLine(line.c_str(), COMMAND_FROM_LOCAL);
  return testing::internal::GetCapturedStdout();
}

// How often the text occurs in the output.
int Count(const std::string& output, const std::string& text) {
  int count = 0;
  for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) count++;
  return count;
}

// Whether the output holds the lines in this order (others may come between).
bool InOrder(const std::string& output, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    at = output.find(line, at);
    if (at == std::string::npos) return false;
    at += line.size();
  }
  return true;
}

// The recorded play cut `into` bytes into the block before its disconnect, as
// "cut.dem".
void CutPlay(std::size_t into) {
  kit_bytes demo = ReadDemo("play.dem");
  const std::vector<std::size_t> blocks = BlockStarts(demo);
  ASSERT_GT(blocks.size(), 3u);
  ASSERT_LT(into, DEMO_BLOCK_HEADER + static_cast<std::size_t>(Kit_GetLong(demo, blocks[blocks.size() - 2])));
  demo.resize(blocks[blocks.size() - 2] + into);
  ASSERT_TRUE(Kit_WriteFile(TestGame_File("cut.dem"), demo));
}

// The attract loop: off (-1), or at entry `number` of the list `names`.
void SetLoop(int number, const std::vector<const char*>& names) {
  std::memset(cl_session.demo_names, 0, sizeof(cl_session.demo_names));
  for (std::size_t i = 0; i < names.size(); i++) std::strcpy(cl_session.demo_names[i], names[i]);
  cl_session.demo_number = number;
}

// After a demo that nothing follows, the client is disconnected and the console is
// up at once: no loading screen is left waiting for a load that never comes.
void ExpectConsoleUp(const std::string& output) {
  EXPECT_EQ(cl_session.demo_playback, 0);
  EXPECT_EQ(cl_session.state, CONNECTION_DISCONNECTED);
  EXPECT_EQ(cl_session.signon, 0);
  EXPECT_EQ(screen_loading_disabled, 0) << "the loading screen holds the last frame";
  const std::string later = RunFrames(1);
  EXPECT_EQ(con.forced_up, 1);
  EXPECT_EQ(console_current_lines, static_cast<float>(vid.height));
  // A minute on, the screen still shows the console, with no failed load.
  testing::internal::CaptureStdout();
  Host_ProfiledFrame(61.0f);
  const std::string minute = testing::internal::GetCapturedStdout();
  EXPECT_THAT(output + later + minute, Not(HasSubstr("load failed.")));
}

// A demo that ends with nothing to play next: no loop set (as when "playdemo" is
// given at start-up), the loop off, or the loop's next demo missing.
TEST(Demos, AFinishedDemoWithNothingNextLeavesTheConsoleUpAtOnce) {
  struct Case {
    const char* name;
    int number;
    std::vector<const char*> names;
    std::vector<std::string> printed;  // at the end, in order
  };
  const Case cases[] = {
      {"no loop set", 0, {}, {"No demos listed with startdemos\n"}},
      {"loop off", -1, {"play"}, {}},
      {"next demo missing",
       1,
       {"play", "missing"},
       {"Playing demo from missing.dem.\n", "ERROR: couldn't open.\n"}},
  };
  RecordPlay();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLoop(c.number, c.names);
    testing::internal::CaptureStdout();
    PlayBack("playdemo play\n");
    std::string output = testing::internal::GetCapturedStdout();
    output += RunFrames(1);
    std::vector<std::string> lines = {"Playing demo from play.dem.\n"};
    lines.insert(lines.end(), c.printed.begin(), c.printed.end());
    EXPECT_TRUE(InOrder(output, lines)) << output;
    EXPECT_EQ(Count(output, "Playing demo from play.dem.\n"), 1) << output;
    EXPECT_THAT(output, Not(HasSubstr("ends early"))) << "the demo ended with its disconnect";
    EXPECT_EQ(cl_session.demo_number, -1);
    ExpectConsoleUp(output);
  }
}

// A demo cut short says so in one line and ends as a finished demo does: the loop
// goes on with its next demo behind the loading screen, or the console comes up; a
// time demo reports once. The cut falls where a block starts, inside its header or
// inside its message.
TEST(Demos, ADemoCutShortSaysSoAndEndsAsAFinishedOneDoes) {
  RecordPlay();
  struct Case {
    const char* command;
    int number;
    std::vector<const char*> names;
    bool time_demo;
  };
  const Case cases[] = {
      {"playdemo cut\n", -1, {}, false},
      {"timedemo cut\n", -1, {}, true},
      {"playdemo cut\n", 1, {"cut", "play"}, false},
      {"timedemo cut\n", 1, {"cut", "play"}, true},
  };
  for (const std::size_t into : {std::size_t{0}, std::size_t{1}, std::size_t{DEMO_BLOCK_HEADER - 1},
                                 std::size_t{DEMO_BLOCK_HEADER + 1}}) {
    CutPlay(into);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.command << " loop at " << c.number << ", cut " << into << " bytes into the block");
      SetLoop(c.number, c.names);
      testing::internal::CaptureStdout();
      Cbuf_AddText(c.command);
      int frame = 0;
      for (; frame < 200; frame++) {
        Host_ProfiledFrame(0.1f);
        if (frame > 2 && !cl_session.demo_playback) break;
      }
      std::string output = testing::internal::GetCapturedStdout();
      ASSERT_LT(frame, 200) << "the cut demo never ended";
      EXPECT_EQ(Count(output, "Demo cut.dem ends early.\n"), 1);
      EXPECT_EQ(Count(output, " fps\n"), c.time_demo ? 1 : 0);
      if (c.time_demo) {
        EXPECT_THAT(output, testing::ContainsRegex("[0-9]+ frames +[0-9.]+ seconds +[0-9.]+ fps\n"));
      }
      EXPECT_THAT(output, Not(HasSubstr("Host_Error")));
      EXPECT_EQ(cl_session.time_demo, 0);
      if (c.number == -1) {
        ExpectConsoleUp(output);
        continue;
      }
      // As after a finished demo, the loading screen goes up over the last frame
      // (for a client no longer signed on none would), and comes down once the
      // next demo has signed on.
      EXPECT_EQ(screen_loading_disabled, 1);
      output += RunFrames(1);
      EXPECT_TRUE(InOrder(output, {"Demo cut.dem ends early.\n", "Playing demo from play.dem.\n"})) << output;
      EXPECT_EQ(cl_session.demo_playback, 1);
      for (int i = 0; i < 50 && cl_session.signon != CLIENT_SIGNONS; i++) output += RunFrames(1);
      EXPECT_EQ(cl_session.signon, CLIENT_SIGNONS);
      EXPECT_EQ(screen_loading_disabled, 0);
      // It plays to its end, and the loop goes round to the cut demo.
      std::string next;
      for (int i = 0; i < 200 && next.find("Playing demo from cut.dem.\n") == std::string::npos; i++)
        next += RunFrames(1);
      EXPECT_THAT(next, HasSubstr("Playing demo from cut.dem.\n")) << "the loop goes round";
      Cmd_ExecuteLine("stopdemo", COMMAND_FROM_LOCAL);
    }
  }
}

// "map" of a level that does not load, during the loop, stops the loop: leaving
// the menus afterwards starts no demo.
TEST(Demos, AMapThatDoesNotLoadStopsTheDemoLoop) {
  RecordPlay();
  Cmd_ExecuteLine("disconnect", COMMAND_FROM_LOCAL);
  SetLoop(0, {});
  Cbuf_AddText("startdemos play play\n");
  std::string output = RunFrames(5);
  ASSERT_EQ(cl_session.demo_playback, 1) << output;

  output = TestGame_Run("map nowhere\n", 1);
  EXPECT_THAT(output, HasSubstr("Couldn't spawn server maps/nowhere.bsp\n"));
  EXPECT_EQ(cl_session.demo_playback, 0);
  EXPECT_EQ(cl_session.demo_number, -1);
  Menu_Main_f();
  Menu_HandleKey(K_ESCAPE);
  output = RunFrames(3);
  EXPECT_THAT(output, Not(HasSubstr("Playing demo")));
  EXPECT_EQ(cl_session.demo_playback, 0);
}

// Each block's header holds the three view angles of its message, and playback
// turns the view to them.
TEST(Demos, EachBlockKeepsTheViewAnglesItWasRecordedWith) {
  TestGame_Init();
  testing::internal::CaptureStdout();
  Cmd_ExecuteLine("record angles", COMMAND_FROM_LOCAL);
  ASSERT_EQ(cl_session.demo_recording, 1);
  const float angles[2][3] = {{12.5f, -40, 7}, {-3, 100.5f, -60}};
  for (const auto& view : angles) {
    for (int j = 0; j < 3; j++) cl.view_angles[j] = view[j];
    SZ_Clear(&network_message);
    MSG_WriteByte(&network_message, svc_nop);
    MSG_WriteByte(&network_message, svc_nop);
    CL_WriteDemoBlock();
  }
  Cmd_ExecuteLine("stop", COMMAND_FROM_LOCAL);
  testing::internal::GetCapturedStdout();

  const kit_bytes demo = ReadDemo("angles.dem");
  const std::vector<std::size_t> blocks = BlockStarts(demo);
  ASSERT_EQ(blocks.size(), 3u);  // the two and the disconnect
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(Kit_GetFloat(demo, blocks[i] + 4 + 4 * j), angles[i][j]) << i << j;

  testing::internal::CaptureStdout();
  Cmd_ExecuteLine("playdemo angles", COMMAND_FROM_LOCAL);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(cl_session.demo_playback, 1);
  std::memset(cl.message_view_angles, 0, sizeof(cl.message_view_angles));
  cl.message_times[0] = cl.message_times[1] = 1;  // the view takes the newest angles
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(CL_GetMessage(), 1);
    CL_LinkVisibleEntities();
    for (int j = 0; j < 3; j++) {
      EXPECT_EQ(cl.message_view_angles[0][j], angles[i][j]) << i << j;
      EXPECT_FLOAT_EQ(cl.view_angles[j], angles[i][j]) << i << j;
    }
  }
}

// The CD track a demo forces is the one played when its level names a track.
TEST(Demos, ADemosForcedTrackIsPlayed) {
  kit_bytes track;
  Kit_PutByte(track, svc_cdtrack);
  Kit_PutByte(track, 3);
  Kit_PutByte(track, 3);
  TestGame_Init([&](kit_member_list& members) {
    Kit_AddMember(members, "forced.dem", Kit_Demo(5, {track}));
    Kit_AddMember(members, "level.dem", Kit_Demo(-1, {track}));
  });
  for (const auto& [name, played] : {std::pair<const char*, int>{"forced", 5}, {"level", 3}}) {
    SCOPED_TRACE(name);
    cdaudio_last_play = cd_play_request{};
    testing::internal::CaptureStdout();
    Cbuf_AddText((std::string("playdemo ") + name + "\n").c_str());
    Host_ProfiledFrame(0.1f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cdaudio_last_play.count, 1);
    EXPECT_EQ(cdaudio_last_play.track, played);
    EXPECT_EQ(cdaudio_last_play.looping, 1);
  }
}

TEST(Demos, ATimeDemoReadsOneBlockPerFrameOnceSignedOn) {
  RecordPlay();
  const kit_bytes demo = ReadDemo("play.dem");

  testing::internal::CaptureStdout();
  Cbuf_AddText("timedemo play\n");
  Host_ProfiledFrame(0.1f);
  const int start_frame = cl_session.time_demo_start_frame;
  // The demo's read position after each frame that began signed on.
  std::vector<long> positions;
  for (int frame = 0; frame < 200 && cl_session.demo_playback; frame++) {
    const bool signed_on = cl_session.signon == CLIENT_SIGNONS;
    Host_ProfiledFrame(0.001f);  // a time demo runs a frame on every call
    if (signed_on && cl_session.demo_playback) positions.push_back(std::ftell(cl_session.demo_file));
  }
  const std::string output = testing::internal::GetCapturedStdout();

  ASSERT_GT(positions.size(), 10u);
  for (std::size_t i = 1; i < positions.size(); i++) {
    const std::size_t at = static_cast<std::size_t>(positions[i - 1]);
    EXPECT_EQ(positions[i], positions[i - 1] + DEMO_BLOCK_HEADER + Kit_GetLong(demo, at)) << "frame " << i;
  }
  // The report counts the frames after the first one.
  const int frames = host_globals.frame_count - start_frame - 1;
  EXPECT_THAT(output, HasSubstr(std::to_string(frames) + " frames "));
}

TEST(Demos, ATimeThatIsNotFiniteEndsPlaybackWithAHostError) {
  RecordPlay();
  const kit_bytes recorded = ReadDemo("play.dem");
  // The datagrams start with the server's time: the one of the third from the end
  // becomes a number that is not finite.
  std::vector<std::size_t> datagrams;
  for (std::size_t at : BlockStarts(recorded))
    if (Kit_GetLong(recorded, at) > 5 && recorded[at + DEMO_BLOCK_HEADER] == svc_time)
      datagrams.push_back(at);
  ASSERT_GT(datagrams.size(), 5u);
  const std::size_t patched = datagrams[datagrams.size() - 3] + DEMO_BLOCK_HEADER + 1;
  for (const float time : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(time);
    kit_bytes demo = recorded;
    kit_bytes bytes;
    Kit_PutFloat(bytes, time);
    std::copy(bytes.begin(), bytes.end(), demo.begin() + static_cast<std::ptrdiff_t>(patched));
    ASSERT_TRUE(Kit_WriteFile(TestGame_File("stamp.dem"), demo));

    testing::internal::CaptureStdout();
    PlayBack("playdemo stamp\n");
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_THAT(output, HasSubstr("Host_Error: CL_ParseServerMessage: svc_time is not a finite number\n"));
    EXPECT_EQ(cl_session.demo_playback, 0) << "playback ends instead of waiting for ever";
    EXPECT_EQ(cl_session.state, CONNECTION_DISCONNECTED);
    EXPECT_TRUE(std::isfinite(cl.time));
  }
}

// Demos written by the kit, for the engine started without a game running.
void StartWithDemo(const char* name, const kit_bytes& demo) {
  TestGame_Init([&](kit_member_list& members) { Kit_AddMember(members, name, demo); });
}

TEST(Demos, BlockLengthsOutsideTheMessageEndTheGameWithAHostError) {
  struct Case {
    int32_t length;
    const char* error;
  };
  const Case cases[] = {
      {8001, "Host_Error: Demo message > MAX_MSGLEN\n"},
      {-5, "Host_Error: Demo message length -5 is negative\n"},
  };
  for (const Case& c : cases) {
    kit_bytes demo = Kit_DemoHeader(-1);
    Kit_DemoAppendHead(demo, c.length);
    demo.resize(demo.size() + 9000, 1);
    EXPECT_EXIT_PRINTING(
        {
          StartWithDemo("bad.dem", demo);
          Cbuf_AddText("playdemo bad\n");
          for (int i = 0; i < 3; i++) Host_ProfiledFrame(0.1f);
          std::exit(cl_session.demo_playback == 0 && cl_session.demo_file == nullptr ? 3 : 4);
        },
        3, c.error);
  }
  // 8000 bytes is the largest message: read whole.
  kit_bytes demo = Kit_DemoHeader(-1);
  Kit_DemoAppendBlock(demo, kit_bytes(MAX_MSGLEN, svc_nop));
  StartWithDemo("big.dem", demo);
  Cmd_ExecuteLine("playdemo big", COMMAND_FROM_LOCAL);
  EXPECT_EQ(CL_GetMessage(), 1);
  EXPECT_EQ(network_message.length, MAX_MSGLEN);
  EXPECT_EQ(CL_GetMessage(), 0);
  EXPECT_EQ(cl_session.demo_playback, 0);
}

TEST(Demos, TheHeaderGivesTheForcedTrack) {
  struct Case {
    std::string header;
    int track;
  };
  const Case cases[] = {
      {"-1\n", -1}, {"12\n", 12}, {"", 0}, {"7", 7}, {"99999999999999999999\n", 1000000000},
  };
  StartWithDemo("unused.dem", Kit_DemoHeader(1));
  for (const Case& c : cases) {
    ASSERT_TRUE(Kit_WriteFile(TestGame_File("track.dem"), Kit_TextBytes(c.header)));
    testing::internal::CaptureStdout();
    Cmd_ExecuteLine("playdemo track", COMMAND_FROM_LOCAL);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(cl_session.demo_playback, 1) << c.header;
    EXPECT_EQ(cl_session.forced_cd_track, c.track) << c.header;
    // An empty demo: the first read ends playback.
    EXPECT_EQ(CL_GetMessage(), 0);
    EXPECT_EQ(cl_session.demo_playback, 0);
  }
}

TEST(Demos, ADemoInsideAPackEndsWithItsMember) {
  // The demo's second block is cut at the member's end; the member after it
  // would complete it.
  kit_bytes demo = Kit_DemoHeader(-1);
  Kit_DemoAppendBlock(demo, kit_bytes{svc_nop, svc_nop});
  Kit_DemoAppendHead(demo, 4);
  TestGame_Init([&](kit_member_list& members) {
    members.insert(members.begin(), kit_member{"zz.dem", demo});
    members.insert(members.begin() + 1, kit_member{"zz.txt", kit_bytes{1, 1, 1, 1, 1, 1}});
  });
  testing::internal::CaptureStdout();
  Cmd_ExecuteLine("playdemo zz", COMMAND_FROM_LOCAL);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(cl_session.demo_playback, 1);
  EXPECT_EQ(CL_GetMessage(), 1);
  EXPECT_EQ(network_message.length, 2);
  EXPECT_EQ(CL_GetMessage(), 0) << "the block's bytes lie past the member";
  EXPECT_EQ(cl_session.demo_playback, 0);
}

TEST(Demos, CommandsRefuseWhatTheyCannotDo) {
  TestGame_Init();
  const auto run = RunLocal;
  run("echo");  // the first print draws the console and loads its background
  EXPECT_EQ(run("record"), "record <demoname> [<map> [cd track]]\n");
  EXPECT_EQ(run("record a b c d"), "record <demoname> [<map> [cd track]]\n");
  EXPECT_EQ(run("record \"\""), "record <demoname> [<map> [cd track]]\n");
  // A refused name gives its own reason.
  EXPECT_EQ(run("record ../up"), "Relative pathnames are not allowed.\n");
  EXPECT_EQ(run("record a..b"), "Relative pathnames are not allowed.\n");
  EXPECT_EQ(run("record /abs"), "Absolute pathnames are not allowed.\n");
  EXPECT_EQ(run("record \"mass:abs\""), "Device pathnames are not allowed.\n");
  EXPECT_EQ(run("record " + std::string(150, 'a')), "Demo name too long.\n");
  EXPECT_EQ(run("stop"), "Not recording a demo.\n");
  EXPECT_EQ(run("playdemo"), "play <demoname> : plays a demo\n");
  EXPECT_EQ(run("timedemo"), "timedemo <demoname> : gets demo speeds\n");
  cl_session.demo_number = 2;
  EXPECT_THAT(run("playdemo missing"), EndsWith("ERROR: couldn't open.\n"));
  EXPECT_EQ(cl_session.demo_number, -1) << "the demo loop stops";
  EXPECT_THAT(run("timedemo missing"), EndsWith("ERROR: couldn't open.\n"));
  EXPECT_EQ(cl_session.time_demo, 0) << "the frame limit stays";

  // A second recording finishes the first: its file is complete.
  EXPECT_EQ(run("record first"), "recording to mass:/ov1/first.dem.\n");
  const std::string second = run("record second x 5");
  EXPECT_THAT(second, testing::StartsWith("Forcing CD track to 5\n"));
  EXPECT_THAT(
      second,
      EndsWith("Couldn't spawn server maps/x.bsp\nrecording to mass:/ov1/second.dem.\nCompleted demo\n"));
  EXPECT_EQ(ReadDemo("first.dem"), Kit_Demo(-1, {}));
  EXPECT_EQ(run("stop"), "Completed demo\n");
  EXPECT_EQ(ReadDemo("second.dem"), Kit_Demo(5, {}));

  // Sent by a client, the commands do nothing.
  Cmd_ExecuteLine("record third", COMMAND_FROM_CLIENT);
  EXPECT_EQ(cl_session.demo_recording, 0);

  // While connected, only a recording that starts a map is possible.
  Cbuf_AddText("map start\n");
  for (int i = 0; i < 10; i++) Host_ProfiledFrame(0.1f);
  EXPECT_EQ(run("record late"),
            "Can not record - already connected to server\nClient demo recording must be started before "
            "connecting\n");
}

// A recording is always a ".dem" file, another extension kept in front of it (one
// named after the game's archive leaves the archive whole), and a name is refused
// unless its whole path with ".dem" fits: what "record" writes, "playdemo" plays.
TEST(Demos, ARecordingIsADemFileThatPlaysBack) {
  TestGame_Init();
  const auto run = RunLocal;
  run("echo");  // the first print draws the console and loads its background
  const kit_bytes archive = ReadDemo("pak0.pak");
  ASSERT_GT(archive.size(), 100u);
  // "mass:/ov1/" and ".dem" leave room for 113 letters.
  const std::string longest(113, 'k');
  const struct {
    std::string name;
    std::string file;
  } cases[] = {
      {"pak0.pak", "pak0.pak.dem"},
      {"notes.txt", "notes.txt.dem"},
      {"take.DEM", "take.DEM"},
      {longest, longest + ".dem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run("record " + c.name), "recording to mass:/ov1/" + c.file + ".\n");
    EXPECT_EQ(run("stop"), "Completed demo\n");
    EXPECT_EQ(ReadDemo(c.file.c_str()), Kit_Demo(-1, {}));
    EXPECT_THAT(run("playdemo " + c.file),
                testing::StartsWith("Playing demo from " + c.file + ".\nFindFile:"));
    EXPECT_EQ(cl_session.demo_playback, 1);
    run("stopdemo");
  }
  EXPECT_EQ(ReadDemo("pak0.pak"), archive);
  for (int length = 114; length <= 118; length++) {
    const std::string name(static_cast<std::size_t>(length), 'k');
    EXPECT_EQ(run("record " + name), "Demo name too long.\n") << length;
    EXPECT_EQ(cl_session.demo_recording, 0) << length;
  }
  EXPECT_EQ(run("record " + std::string(114, 'k') + ".dem"), "Demo name too long.\n");
}

// Keep-alives: the client's side of a loopback connection, the server's side sending.
class DemoRecordingTest : public ClientTest {};

TEST_F(DemoRecordingTest, LoneKeepAlivesAreNeverRecorded) {
  StartClient();
  Connect();
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  cl_session.demo_file = file;
  cl_session.demo_recording = 1;

  const std::vector<kit_bytes> sent = {
      {svc_nop}, {svc_nop, svc_nop}, {svc_nop}, {svc_print, 'a', 0}, {svc_nop}};
  std::vector<kit_bytes> received;
  testing::internal::CaptureStdout();
  for (const kit_bytes& message : sent) {
    TestServerMessage m;
    for (unsigned char b : message) m.Byte(b);
    ASSERT_EQ(NET_SendMessage(server, &m.buffer), 1);
    Step(100);
    while (CL_GetMessage() > 0)
      received.emplace_back(network_message.data, network_message.data + network_message.length);
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(received, (std::vector<kit_bytes>{{svc_nop, svc_nop}, {svc_print, 'a', 0}}));
  EXPECT_EQ(printed,
            "<-- server to client keepalive\n<-- server to client keepalive\n"
            "<-- server to client keepalive\n");

  // The file holds exactly the two messages that were passed on, in order.
  std::fflush(file);
  std::rewind(file);
  kit_bytes bytes;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    bytes.push_back(static_cast<unsigned char>(c));
  kit_bytes expected;
  for (const kit_bytes& message : received) Kit_DemoAppendBlock(expected, message);
  EXPECT_EQ(bytes, expected);
}

}  // namespace

namespace {

// Found by fuzzing: a server information with a bad client count left the count in
// place with no scoreboard behind it, and a later name update wrote through it.
TEST(Demos, ABadClientCountLeavesNoScoreboardToWriteThrough) {
  kit_bytes information;
  Kit_PutByte(information, svc_serverinfo);
  Kit_PutLong(information, PROTOCOL_VERSION);
  Kit_PutByte(information, 200);
  kit_bytes name;
  Kit_PutByte(name, svc_updatename);
  Kit_PutByte(name, 5);
  Kit_PutBytes(name, Kit_TextBytes(std::string("abc") + '\0'));
  TestGame_Init([&](kit_member_list& members) {
    Kit_AddMember(members, "count.dem", Kit_Demo(-1, {information, name}));
  });
  testing::internal::CaptureStdout();
  Cbuf_AddText("playdemo count\n");
  for (int i = 0; i < 3; i++) Host_ProfiledFrame(0.1f);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_THAT(output, HasSubstr("Bad maxclients (200) from server\n"));
  EXPECT_THAT(output, HasSubstr("Host_Error: CL_ParseServerMessage: svc_updatename > MAX_SCOREBOARD\n"));
  EXPECT_EQ(cl_session.demo_playback, 0);
}

}  // namespace
