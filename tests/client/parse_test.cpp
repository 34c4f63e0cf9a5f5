// Server message handling: one table of message bytes and the client state or
// failure text each gives, then the music track a demo forces, the keep-alive
// that leaves the message being read as it was and refuses anything but nops, the
// colour translation, pickup stamps and entity updates.
#include "client/client_parse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/client_main.h"
#include "client/demo.h"
#include "client/screen.h"
#include "core/args.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "net/net.h"
#include "platform/ps2/cdaudio.h"
#include "platform/ps2/display.h"
#include "server/protocol.h"
#include "tests/support/client_support.h"
#include "tests/support/commands_support.h"

namespace {

// Every test here starts with the client running and a level loaded with StartLevel(4); the table
// test below calls StartLevel(4) again for each case.
class ClientParse : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    StartClient();
    StartLevel(4);
  }
};

// One row of the table: build writes the message bytes, and check then inspects the client state
// that parsing left behind.
struct ParseCase {
  const char* name;
  // Runs before the message is parsed, so a case can also preset client or session state here,
  // such as the sign-on step or a world model.
  std::function<void(TestServerMessage&)> build;
  const char* failure;  // "" when the message parses to its end
  // Runs after the printed text has been compared. It does so even for a case that fails, so it
  // can assert that a refused value left the state untouched.
  std::function<void()> check;
};

// The "help" command registered in the first test raises this count. The sell-screen case sets it
// back to 0 in its build step, so earlier cases don't change its result.
int help_runs;  // what "help" counts, for the sell screen

// Each row is parsed as a separate message. A row with a failure needs its text somewhere in what
// was printed; a row without one needs nothing printed at all.
TEST_F(ClientParse, MessagesGiveTheirStateOrTheirFailure) {
  Cmd_AddCommand("help", [] { help_runs++; });
  const ParseCase cases[] = {
      {"protocol 14 refused", [](TestServerMessage& m) { m.Byte(svc_version).Long(14); },
       "Host_Error: CL_ParseServerMessage: Server is protocol 14 instead of 15", [] {}},
      {"protocol 15 accepted", [](TestServerMessage& m) { m.Byte(svc_version).Long(15); }, "", [] {}},
      {"server information of protocol 14 loads nothing and ends the message",
       [](TestServerMessage& m) { m.Byte(svc_serverinfo).Long(14).Byte(svc_killedmonster); }, "",
       [] {
         // Protocol 14 is refused here without printed text, yet the message still stops. A
         // maxclients of 0 shows no players were loaded, and an uncounted svc_killedmonster shows
         // the trailing byte was never parsed.
         EXPECT_EQ(cl.maxclients, 0);
         EXPECT_EQ(cl.stats[STAT_MONSTERS], 0) << "bytes after a failed server information are no commands";
       }},
      {"server information without a model list",
       [](TestServerMessage& m) {
         // After protocol 15 come one client, a zero byte and the name "x". The empty strings then
         // end the model list and the sound list at once. With no models listed there is no world
         // model, and parsing stops before svc_foundsecret.
         m.Byte(svc_serverinfo)
             .Long(15)
             .Byte(1)
             .Byte(0)
             .String("x")
             .String("")
             .String("")
             .Byte(svc_foundsecret);
       },
       "",
       [] {
         EXPECT_EQ(cl.world_model, nullptr);
         EXPECT_EQ(cl.stats[STAT_SECRETS], 0);
       }},
      {"server information with 17 clients",
       [](TestServerMessage& m) { m.Byte(svc_serverinfo).Long(15).Byte(17).Byte(svc_foundsecret); }, "",
       [] { EXPECT_EQ(cl.stats[STAT_SECRETS], 0); }},
      {"first update at step 3 reaches step 4",
       [](TestServerMessage& m) {
         // Set in build, which runs after the loop resets signon to 0. A fast update for entity 1
         // at step 3 moves the step to 4 and makes entity_count 2.
         cl_session.signon = 3;
         m.Byte(U_SIGNAL).Byte(1);
       },
       "",
       [] {
         EXPECT_EQ(cl_session.signon, 4);
         EXPECT_EQ(cl.entity_count, 2);
       }},
      {"update at step 4 leaves the step",
       [](TestServerMessage& m) {
         cl_session.signon = 4;
         m.Byte(U_SIGNAL).Byte(1);
       },
       "", [] { EXPECT_EQ(cl_session.signon, 4); }},
      {"sign-on step not above the current",
       [](TestServerMessage& m) {
         // A sign-on number is refused unless it is above the current step, and equal counts as
         // not above.
         cl_session.signon = 2;
         m.Byte(svc_signonnum).Byte(2);
       },
       "Host_Error: Received signon 2 when at 2", [] {}},
      {"model index cut off by the end",
       [](TestServerMessage& m) { m.Byte(U_SIGNAL | U_MOREBITS).Byte(U_MODEL >> 8).Byte(3); },
       "Host_Error: CL_ParseModel: bad modnum", [] {}},
      {"baseline model index cut off by the end",
       [](TestServerMessage& m) { m.Byte(svc_spawnbaseline).Short(3); },
       "Host_Error: CL_ReadEntityBaseline: bad modnum", [] {}},
      {"static entity model index cut off by the end", [](TestServerMessage& m) { m.Byte(svc_spawnstatic); },
       "Host_Error: CL_ParseSpawnStatic: bad modnum", [] {}},
      {"update of the world",
       [](TestServerMessage& m) {
         // The world model is set on purpose, so the check can show that a refused update of
         // entity 0 leaves it in place.
         cl.world_model = client_entities[0].model = TestClient_Model("maps/start.bsp");
         // The U_MOREBITS flag means a second flag byte follows, here carrying U_MODEL. Then come
         // entity number 0 and model 0.
         m.Byte(U_SIGNAL | U_MOREBITS).Byte(U_MODEL >> 8).Byte(0).Byte(0);
       },
       "Host_Error: CL_ParseModel: entity 0 is the world",
       [] { EXPECT_NE(client_entities[0].model, nullptr) << "the renderer stops the program without it"; }},
      {"entity number 600",
       [](TestServerMessage& m) { m.Byte(U_SIGNAL | U_MOREBITS).Byte(U_LONGENTITY >> 8).Short(600); },
       "Host_Error: CL_EntityNum: 600 is an invalid number", [] {}},
      {"colour map index above the players",
       [](TestServerMessage& m) { m.Byte(U_SIGNAL | U_MOREBITS).Byte(U_COLORMAP >> 8).Byte(1).Byte(5); },
       "Host_Error: i >= cl.maxclients", [] {}},
      {"colour map index of player 2",
       [](TestServerMessage& m) { m.Byte(U_SIGNAL | U_MOREBITS).Byte(U_COLORMAP >> 8).Byte(1).Byte(2); }, "",
       [] { EXPECT_EQ(client_entities[1].colormap, &cl.scores[1].translation[0][0]); }},
      {"code 0", [](TestServerMessage& m) { m.Byte(svc_bad); },
       "Host_Error: CL_ParseServerMessage: Illegible server message", [] {}},
      {"code 21", [](TestServerMessage& m) { m.Byte(21); },
       "Host_Error: CL_ParseServerMessage: Illegible server message", [] {}},
      {"code 35", [](TestServerMessage& m) { m.Byte(35); },
       "Host_Error: CL_ParseServerMessage: Illegible server message", [] {}},
      {"command cut short", [](TestServerMessage& m) { m.Byte(svc_time).Byte(0); },
       "Host_Error: CL_ParseServerMessage: Bad server message", [] {}},
      {"statistic 32", [](TestServerMessage& m) { m.Byte(svc_updatestat).Byte(32).Long(1); },
       "Host_Error: svc_updatestat: 32 is invalid", [] {}},
      {"statistic 31", [](TestServerMessage& m) { m.Byte(svc_updatestat).Byte(31).Long(-5); }, "",
       [] { EXPECT_EQ(cl.stats[31], -5); }},
      {"light style 64", [](TestServerMessage& m) { m.Byte(svc_lightstyle).Byte(64).String("m"); },
       "Host_Error: svc_lightstyle > MAX_LIGHTSTYLES", [] {}},
      {"long light style is cut",
       [](TestServerMessage& m) { m.Byte(svc_lightstyle).Byte(63).String(std::string(80, 'z').c_str()); }, "",
       [] { EXPECT_EQ(client_light_styles[63].length, 63); }},
      {"player slot 4 of 4", [](TestServerMessage& m) { m.Byte(svc_updatefrags).Byte(4).Short(1); },
       "Host_Error: CL_ParseServerMessage: svc_updatefrags > MAX_SCOREBOARD", [] {}},
      {"name of slot 3", [](TestServerMessage& m) { m.Byte(svc_updatename).Byte(3).String("Ogre"); }, "",
       [] { EXPECT_STREQ(cl.scores[3].name, "Ogre"); }},
      {"set-view entity 600", [](TestServerMessage& m) { m.Byte(svc_setview).Short(600); },
       "Host_Error: CL_ParseServerMessage: svc_setview 600 is an invalid entity", [] {}},
      {"set-view entity cut off", [](TestServerMessage& m) { m.Byte(svc_setview); },
       "Host_Error: CL_ParseServerMessage: svc_setview -1 is an invalid entity", [] {}},
      {"set-view entity 7", [](TestServerMessage& m) { m.Byte(svc_setview).Short(7); }, "",
       [] { EXPECT_EQ(cl.view_entity, 7); }},
      {"weapon model cut off", [](TestServerMessage& m) { m.Byte(svc_clientdata).Short(SU_WEAPON).Long(0); },
       "Host_Error: CL_ReadClientData: bad weapon model -1", [] {}},
      {"sound of entity 600", [](TestServerMessage& m) { m.Byte(svc_sound).Byte(0).Short(600 << 3).Byte(1); },
       "Host_Error: CL_ParseStartSoundPacket: ent = 600", [] {}},
      {"temporary entity 14", [](TestServerMessage& m) { m.Byte(svc_temp_entity).Byte(14); },
       "Host_Error: CL_ParseTEnt: bad type", [] {}},
      {"time of +infinity refused",
       [](TestServerMessage& m) {
         // A refused time must not be stored, so slot 0 keeps this 4.
         cl.message_times[0] = 4;
         m.Byte(svc_time).Float(std::numeric_limits<float>::infinity());
       },
       "Host_Error: CL_ParseServerMessage: svc_time is not a finite number",
       [] { EXPECT_EQ(cl.message_times[0], 4); }},
      {"time of not a number refused",
       [](TestServerMessage& m) { m.Byte(svc_time).Float(std::numeric_limits<float>::quiet_NaN()); },
       "Host_Error: CL_ParseServerMessage: svc_time is not a finite number", [] {}},
      {"time moves the history",
       [](TestServerMessage& m) { m.Byte(svc_time).Float(2).Byte(svc_time).Float(3); }, "",
       [] {
         // Each svc_time shifts slot 0 into slot 1 before storing. Times 2 then 3 therefore leave
         // 3 in slot 0 and 2 in slot 1.
         EXPECT_EQ(cl.message_times[0], 3);
         EXPECT_EQ(cl.message_times[1], 2);
       }},
      {"nops clear on_ground only",
       [](TestServerMessage& m) {
         // The case is named "clear on_ground only", and each nop must leave nothing printed and
         // no other effect checked here.
         cl.on_ground = 1;
         m.Byte(svc_nop).Byte(svc_nop);
       },
       "", [] { EXPECT_EQ(cl.on_ground, 0); }},
      {"stuffed text goes to the command buffer",
       [](TestServerMessage& m) { m.Byte(svc_stufftext).String("bf\n"); }, "",
       [] { EXPECT_EQ(TestCommands_BufferText(), "bf\n"); }},
      {"monsters and secrets count up",
       [](TestServerMessage& m) { m.Byte(svc_killedmonster).Byte(svc_killedmonster).Byte(svc_foundsecret); },
       "",
       [] {
         EXPECT_EQ(cl.stats[STAT_MONSTERS], 2);
         EXPECT_EQ(cl.stats[STAT_SECRETS], 1);
       }},
      {"intermission",
       [](TestServerMessage& m) {
         // completed_time keeps only whole seconds, so 9.9 becomes 9. In the same way 12.7 becomes
         // 12 for the finale and 3.5 becomes 3 for the cut scene.
         cl.time = 9.9;
         // Cleared first so the check shows the intermission itself asks for the view to be
         // recalculated.
         vid.recalc_view = 0;
         m.Byte(svc_intermission);
       },
       "",
       [] {
         EXPECT_EQ(cl.intermission, 1);
         EXPECT_EQ(cl.completed_time, 9);
         EXPECT_EQ(vid.recalc_view, 1);
       }},
      {"finale",
       [](TestServerMessage& m) {
         cl.time = 12.7;
         vid.recalc_view = 0;
         m.Byte(svc_finale).String("The end");
       },
       "",
       [] {
         EXPECT_EQ(cl.intermission, 2);
         EXPECT_EQ(cl.completed_time, 12);
         EXPECT_EQ(vid.recalc_view, 1);
         EXPECT_STREQ(center_text, "The end");
       }},
      {"cut scene",
       [](TestServerMessage& m) {
         cl.time = 3.5;
         m.Byte(svc_cutscene).String("Meanwhile");
       },
       "",
       [] {
         EXPECT_EQ(cl.intermission, 3);
         EXPECT_EQ(cl.completed_time, 3);
         EXPECT_STREQ(center_text, "Meanwhile");
       }},
      {"set angle turns the view",
       [](TestServerMessage& m) { m.Byte(svc_setangle).Angle(45).Angle(90).Angle(-45); }, "",
       [] {
         EXPECT_EQ(cl.view_angles[0], 45);
         EXPECT_EQ(cl.view_angles[1], 90);
         EXPECT_EQ(cl.view_angles[2], -45);
       }},
      {"sell screen runs help",
       [](TestServerMessage& m) {
         help_runs = 0;
         // The svc_killedmonster after the sell screen still counts, so parsing goes on past it.
         m.Byte(svc_sellscreen).Byte(svc_killedmonster);
       },
       "",
       [] {
         EXPECT_EQ(help_runs, 1);
         EXPECT_EQ(cl.stats[STAT_MONSTERS], 1);
       }},
      {"CD track of a demo being recorded",
       [](TestServerMessage& m) {
         // The session is not cleared between rows; the loop resets only signon. The check
         // therefore sets demo_recording back to 0 so later rows aren't affected.
         cl_session.demo_recording = 1;
         cl_session.forced_cd_track = 7;
         m.Byte(svc_cdtrack).Byte(3).Byte(4);
       },
       "",
       [] {
         EXPECT_EQ(cl.cd_track, 3);
         EXPECT_EQ(cl.loop_track, 4);
         // The message's tracks 3 and 4 are still stored, but the track that plays is the forced
         // 7.
         EXPECT_EQ(CL_MusicTrack(), 7);
         cl_session.demo_recording = 0;
       }},
  };
  for (const ParseCase& c : cases) {
    // Names the row in any failure, since all rows share one loop.
    SCOPED_TRACE(c.name);
    // Each case starts from a level of four players and nothing else.
    CL_ClearClientState();
    StartLevel(4);
    // Makes rows that don't set a step start at 0. A row's build runs afterwards and can override
    // it.
    cl_session.signon = 0;
    TestServerMessage message;
    c.build(message);
    // Returns the text printed while parsing, which is where a refusal's error message appears.
    const std::string printed = Parse(message);
    // An empty failure string marks a row that must parse with no output.
    if (c.failure[0])
      EXPECT_THAT(printed, testing::HasSubstr(c.failure));
    else
      EXPECT_EQ(printed, "");
    c.check();
  }
}

TEST_F(ClientParse, MusicPlaysTheLevelsTrackUnlessADemoForcesOne) {
  // Columns: demo playback flag, demo recording flag, forced track, the level's track in the
  // message, and the track that must play.
  struct track_case {
    int playback, recording, forced, level;
    int played;
  };
  // A forced track is only used while a demo plays or records, and only when it isn't negative. A
  // forced 0 counts. A forced 258 is 0x102, whose low byte gives 2.
  const track_case cases[] = {
      {0, 0, 7, 3, 3},  {1, 0, 7, 3, 7}, {0, 1, 7, 3, 7},   {1, 0, -1, 3, 3},
      {0, 1, -1, 3, 3}, {1, 1, 0, 3, 0}, {1, 0, 258, 3, 2},  // the low byte
  };
  // Clears the recorded play request. Each case then reads the count before parsing and expects
  // exactly one more request.
  cdaudio_last_play = cd_play_request{};
  for (const track_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.playback << c.recording << " forced " << c.forced);
    cl_session.demo_playback = c.playback;
    cl_session.demo_recording = c.recording;
    cl_session.forced_cd_track = c.forced;
    // The level's track arrives in its message, and the CD service is asked to loop
    // the track chosen.
    const int asked = cdaudio_last_play.count;
    TestServerMessage message;
    // The loop track sent is one above the level's track. Only the first byte is checked against
    // cl.cd_track.
    message.Byte(svc_cdtrack).Byte(c.level).Byte(c.level + 1);
    EXPECT_EQ(Parse(message), "");
    EXPECT_EQ(cl.cd_track, c.level);
    EXPECT_EQ(CL_MusicTrack(), c.played);
    EXPECT_EQ(cdaudio_last_play.count, asked + 1);
    EXPECT_EQ(cdaudio_last_play.track, c.played);
    EXPECT_EQ(cdaudio_last_play.looping, 1);
  }
  // Leaves no demo flags set for code that runs after this test.
  cl_session.demo_playback = cl_session.demo_recording = 0;
}

// A load in the middle of a message waits for the server with keep-alives: the
// datagrams it reads on the way must leave the message being parsed as it was.
TEST_F(ClientParse, KeepAliveLeavesTheMessageBeingReadAsItWasAndRefusesAnythingButNops) {
  // reliable chooses whether the bytes go as a reliable message or as an unreliable datagram.
  struct keepalive_case {
    bool reliable;
    std::vector<unsigned char> sent;
    const char* failure;  // "" when the keep-alive returns
  };
  // Unreliable datagrams made only of nops are accepted, whether they hold one nop or two. A
  // datagram holding a print is refused. Any reliable message is refused, even one made only of
  // nops.
  const keepalive_case cases[] = {
      {false, {svc_nop, svc_nop}, ""},
      {false, {svc_nop}, ""},
      {false, {svc_print, 'a', 0}, "Host_Error: CL_KeepaliveMessage: datagram wasn't a nop"},
      {true, {svc_nop, svc_nop}, "Host_Error: CL_KeepaliveMessage: received a message"},
  };
  for (const keepalive_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reliable << " " << c.sent.size() << " " << int(c.sent[0]));
    if (!cl_session.connection) Connect();  // a failure disconnects
    TestServerMessage outer;
    // svc_print takes 1 byte and "before" with its terminator takes 7. That puts svc_killedmonster
    // at offset 8, where the read position is set below.
    outer.Byte(svc_print).String("before").Byte(svc_killedmonster).Byte(svc_foundsecret);
    // Puts the outer message in the global buffer the parser reads, as if a load had begun partway
    // through it.
    std::memcpy(network_message.data, outer.data, static_cast<size_t>(outer.buffer.length));
    network_message.length = outer.buffer.length;
    message_read_position = 8;  // after the print
    // The keep-alive must leave this flag as it finds it. It starts at 0 so a change would show.
    message_bad_read = 0;

    TestServerMessage sent;
    for (unsigned char b : c.sent) sent.Byte(b);
    if (c.reliable)
      ASSERT_EQ(NET_SendMessage(server, &sent.buffer), 1);
    else
      ASSERT_EQ(NET_SendUnreliable(server, &sent.buffer), 1);
    // Advances the test network by 100 before the keep-alive reads what the server sent.
    Step(100);

    // Runs the keep-alive and returns the error text it raised, or "" if it returned normally.
    const std::string failure = Guarded(CL_KeepaliveMessage);
    if (c.failure[0]) {
      EXPECT_THAT(failure, testing::HasSubstr(c.failure));
      // A refused case disconnects, so the state checks below don't apply. The next pass connects
      // again.
      continue;
    }
    EXPECT_EQ(failure, "");
    // The bytes, read position and bad-read flag all match what they were before the keep-alive
    // read its own datagram.
    EXPECT_EQ(TestNet_Bytes(network_message), TestNet_Bytes(outer.buffer));
    EXPECT_EQ(message_read_position, 8);
    EXPECT_EQ(message_bad_read, 0);
    EXPECT_EQ(MSG_ReadByte(), svc_killedmonster) << "the outer parse reads on where it was";
    EXPECT_EQ(CL_GetMessage(), 0) << "the keep-alive read the datagram";
  }
}

TEST_F(ClientParse, ServerDisconnectEndsTheGame) {
  Connect();
  TestServerMessage message;
  // The svc_killedmonster after the disconnect shows that nothing past it is parsed.
  message.Byte(svc_disconnect).Byte(svc_killedmonster);
  Parse(message);
  EXPECT_TRUE(aborted) << "the game ends";
  EXPECT_EQ(cl_session.state, CONNECTION_DISCONNECTED);
  EXPECT_EQ(cl.stats[STAT_MONSTERS], 0) << "nothing after the disconnect is read";
}

// Colour bytes hold a top colour in the high nibble and a bottom colour in the low nibble. 0x9F
// gives top 9 and bottom 15, both 128 or more once multiplied by 16, so both are reversed. 0x34
// gives 3 and 4, both mapped straight.
TEST_F(ClientParse, ColourBytesOf128OrMoreMapTheirRangeReversed) {
  TestServerMessage message;
  message.Byte(svc_updatecolors).Byte(1).Byte(0x9F).Byte(svc_updatecolors).Byte(2).Byte(0x34);
  ASSERT_EQ(Parse(message), "");
  // Only the first and last translation rows are checked. Each row maps the top colour onto
  // entries 16 to 31 and the bottom colour onto entries 96 to 111.
  for (int row : {0, 63}) {
    const unsigned char* reversed = cl.scores[1].translation[row];
    const unsigned char* straight = cl.scores[2].translation[row];
    for (int j = 0; j < 16; j++) {
      // Example for j = 0: reversed[16] is 0x9F, and for j = 15 reversed[31] is 0x90.
      EXPECT_EQ(reversed[16 + j], 0x90 + 15 - j) << "top 9: reversed";
      EXPECT_EQ(reversed[96 + j], 0xF0 + 15 - j) << "bottom 15: reversed";
      EXPECT_EQ(straight[16 + j], 0x30 + j);
      EXPECT_EQ(straight[96 + j], 0x40 + j);
    }
    // Entries outside both colour ranges keep their own index.
    EXPECT_EQ(straight[15], 15);
    EXPECT_EQ(straight[32], 32);
  }
}

TEST_F(ClientParse, ItemsThatBecomeSetStampTheirPickupTime) {
  // Each step sets the client time, then sends the full item bits for that moment.
  struct Step {
    double time;
    int items;
  };
  // At 5, bits 0 and 1 are set. At 7, bit 0 clears, bit 1 stays and bit 2 is set. At 9, nothing
  // changes. At 11, bit 0 is set again while bits 1 and 2 clear. Only a bit that goes from clear
  // to set takes the new time.
  const Step steps[] = {{5, 0x3}, {7, 0x6}, {9, 0x6}, {11, 0x1}};
  for (const Step& step : steps) {
    cl.time = step.time;
    TestServerMessage message;
    message.Byte(svc_clientdata).Short(SU_ITEMS | SU_WEAPON).Long(step.items);
    // The fields that follow the item bits. The Short is health, 100 here, and the last byte is
    // the active weapon.
    message.Byte(0).Short(100).Byte(0).Byte(0).Byte(0).Byte(0).Byte(0).Byte(1);
    ASSERT_EQ(Parse(message), "");
  }
  EXPECT_EQ(cl.item_pickup_times[0], 11) << "cleared at 7, set again at 11";
  EXPECT_EQ(cl.item_pickup_times[1], 5) << "stayed set: keeps its first stamp";
  EXPECT_EQ(cl.item_pickup_times[2], 7) << "cleared at 11: the stamp stays";
  EXPECT_EQ(cl.items, 0x1);
  EXPECT_EQ(cl.stats[STAT_HEALTH], 100);
  // With no view-height bit in the flags, the view height comes out as 22.
  EXPECT_EQ(cl.view_height, 22) << "no view-height bit";
}

TEST_F(ClientParse, ActiveWeaponIsABitOnlyInExpansionGames) {
  struct Case {
    int standard;
    int weapon;
    int stat;
  };
  // In the standard game the weapon byte is stored as it is, so 5 and 40 stay 5 and 40. Otherwise
  // it is stored as the bit 1 << weapon: 3 gives 8, 31 gives 0x80000000, and 32 or 200 give 0.
  const Case cases[] = {{1, 5, 5},  {1, 40, 40}, {0, 3, 8}, {0, 31, static_cast<int>(0x80000000u)},
                        {0, 32, 0}, {0, 200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapon);
    // Read during parsing, so it has to be set before each message.
    com_standard_game = c.standard;
    TestServerMessage message;
    message.Byte(svc_clientdata).Short(SU_ITEMS | SU_WEAPON).Long(0);
    message.Byte(0).Short(1).Byte(0).Byte(0).Byte(0).Byte(0).Byte(0).Byte(c.weapon);
    ASSERT_EQ(Parse(message), "");
    EXPECT_EQ(cl.stats[STAT_ACTIVEWEAPON], c.stat);
  }
}

TEST_F(ClientParse, UpdatesTakeOmittedFieldsFromTheBaselineAndForceNewEntities) {
  cl.model_precache[2] = TestClient_Model("progs/a.mdl");
  // svc_time below moves this 0.5 into the previous slot. The entity was not in that earlier
  // message.
  cl.message_times[0] = 0.5;  // the previous message
  TestServerMessage message;
  message.Byte(svc_time).Float(1);
  // Sets the baseline of entity 5: model 2, frame 3, colormap 0 and skin 1. The origin and angle
  // pairs that follow give origins 8, 16 and 24.
  message.Byte(svc_spawnbaseline).Short(5).Byte(2).Byte(3).Byte(0).Byte(1);
  message.Coordinate(8).Angle(0).Coordinate(16).Angle(90).Coordinate(24).Angle(0);
  // The fast update sends only the first origin coordinate, 100. The second origin coordinate
  // comes from the baseline, 16.
  message.Byte(U_SIGNAL | U_ORIGIN1).Byte(5).Coordinate(100);
  ASSERT_EQ(Parse(message), "");
  const render_entity& entity = client_entities[5];
  EXPECT_EQ(entity.model, cl.model_precache[2]);
  EXPECT_EQ(entity.frame, 3);
  EXPECT_EQ(entity.skin, 1);
  EXPECT_EQ(entity.message_origins[0][0], 100);
  EXPECT_EQ(entity.message_origins[0][1], 16);
  // Because the entity is new, both origin slots take 100 and force_link is set.
  EXPECT_EQ(entity.message_origins[1][0], 100) << "not in the previous message: both slots set";
  EXPECT_EQ(entity.force_link, 1);
  // Colormap 0 in the baseline leaves the entity on the screen's own colour map.
  EXPECT_EQ(entity.colormap, vid.colour_map);
}

TEST_F(ClientParse, ShownetTracesEachCommand) {
  // Level 2 prints a divider line, then each command at its offset, then the end of the message.
  Cvar_Set("cl_shownet", "2");
  TestServerMessage message;
  // Shows that a fast update is traced under the name "fast update", since it has no svc code.
  message.Byte(svc_nop).Byte(U_SIGNAL).Byte(1);
  ASSERT_EQ(Parse(message), "");
  EXPECT_EQ(printed, "------------------\n  0:svc_nop\n  1:fast update\n  2:END OF MESSAGE\n");
}

}  // namespace
