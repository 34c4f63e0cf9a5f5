// The host's console commands on the sample game: local settings relayed to the
// server, chat and its cut, kicking by slot and by name, the cheat guard in
// deathmatch, starting, restarting and changing levels (levels that are missing or
// fail to spawn free every client slot; memory stays level over many starts), the
// second expansion's item bits of "give", ping times in milliseconds, the attract
// loop's list, its restart by "demos" and its end when a game is started by hand,
// and model inspection through a viewthing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/client.h"
#include "client/client_main.h"
#include "core/args.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/hunk.h"
#include "core/maths.h"
#include "core/memory.h"
#include "core/sizebuf.h"
#include "core/zone.h"
#include "host/host.h"
#include "host/host_commands.h"
#include "host/host_server.h"
#include "net/net.h"
#include "render/model.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "tests/support/commands_support.h"
#include "tests/support/game_support.h"
#include "tools/kit/bsp_file.h"
#include "tools/kit/pack_writer.h"
#include "tools/kit/world_sample.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

edict* Player(int slot) { return svs.clients[slot].edict; }

TEST(HostCommands, ColorKeepsFourBitsCappedAt13AndReachesTheServer) {
  TestGame_Start();
  struct Case {
    const char* line;
    int colours;
  };
  const Case cases[] = {
      {"color 15 3\n", 13 * 16 + 3},  // 211
      {"color 20\n", 4 * 16 + 4},     // 20 & 15 = 4 for both
      {"color 0 13\n", 13},
  };
  for (const Case& c : cases) {
    TestGame_Run(c.line);
    EXPECT_EQ(Cvar_GetValue("_cl_color"), static_cast<float>(c.colours)) << c.line;
    EXPECT_EQ(svs.clients[0].colours, c.colours) << c.line;
    EXPECT_EQ(Player(0)->v.team, static_cast<float>((c.colours & 15) + 1)) << c.line;
  }
  EXPECT_EQ(TestGame_Run("color\n"), "\"color\" is \"0 13\"\ncolor <0-13> [0-13]\n");
}

TEST(HostCommands, NameIsCutTo15AndTheServerAnnouncesTheRename) {
  TestGame_Start();
  const std::string output = TestGame_Run("name abcdefghijklmnopqrst\n");
  EXPECT_STREQ(Cvar_GetString("_cl_name"), "abcdefghijklmno");
  EXPECT_STREQ(svs.clients[0].name, "abcdefghijklmno");
  EXPECT_STREQ(PR_GetString(Player(0)->v.net_name), "abcdefghijklmno");
  EXPECT_THAT(output, HasSubstr("player renamed to abcdefghijklmno\n"));
  EXPECT_EQ(TestGame_Run("name\n"), "\"name\" is \"abcdefghijklmno\"\n");
}

TEST(HostCommands, SayLinesAreCutTo63CharactersAndTextsAreNeverFormats) {
  TestGame_Start({"-listen", "4"});
  TestGame_AddClient(1, "abcde");
  TestGame_AddClient(2, "other");

  testing::internal::CaptureStdout();
  TestGame_FromClient(1, "say " + std::string(100, 'x'));
  const std::string printed = testing::internal::GetCapturedStdout();
  const std::string line = "\001abcde: " + std::string(54, 'x') + "\n";
  ASSERT_EQ(line.size(), 63u);
  EXPECT_THAT(TestGame_TakePrints(2), ElementsAre(line));
  EXPECT_EQ(printed, line.substr(1)) << "the server's own copy, without the first byte";

  // Quotes around the message go; conversions in a peer's text stay text; a byte
  // of 255 would end the string on the wire and is replaced.
  TestGame_FromClient(1, "say \"%s%n %i\"");
  TestGame_FromClient(1, "tell other hi \xff there");
  EXPECT_THAT(TestGame_TakePrints(2), ElementsAre("\001abcde: %s%n %i\n", "abcde: other hi ? there\n"));

  // Team talk reaches the sender's team only while "teamplay" is on.
  Cvar_Set("teamplay", "1");
  for (int slot : {1, 2}) TestGame_TakePrints(slot);  // the change is announced
  Player(1)->v.team = 1;
  Player(2)->v.team = 2;
  TestGame_AddClient(3, "mate");
  Player(3)->v.team = 1;

  TestGame_FromClient(1, "say_team go");
  EXPECT_TRUE(TestGame_TakePrints(2).empty());
  EXPECT_THAT(TestGame_TakePrints(3), ElementsAre("\001abcde: go\n"));
}

// On a dedicated server the console speaks as "<hostname> "; a host name too long
// for the line leaves no room for the message, and the line still holds at most 63
// characters with its newline.
TEST(HostCommands, TheServersSayLineIsCutWhateverTheHostName) {
  TestGame_Init({}, {"-dedicated", "4"});
  TestGame_Run("map start\n", 2);
  ASSERT_EQ(sv.active, 1);
  TestGame_AddClient(1, "Ann");
  struct Case {
    int host_name_length;
    std::string line;
  };
  const Case cases[] = {
      {10, "\001<" + std::string(10, 'h') + "> " + std::string(48, 'x') + "\n"},
      {58, "\001<" + std::string(58, 'h') + "> \n"},
      {59, "\001<" + std::string(59, 'h') + ">\n"},
      {200, "\001<" + std::string(60, 'h') + "\n"},
  };
  for (const Case& c : cases) {
    Cvar_Set("hostname", std::string(static_cast<size_t>(c.host_name_length), 'h').c_str());
    TestGame_TakePrints(1);
    testing::internal::CaptureStdout();
    TestGame_Local("say " + std::string(100, 'x'));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(c.line.size(), 63u);
    EXPECT_THAT(TestGame_TakePrints(1), ElementsAre(c.line)) << c.host_name_length;
  }
}

TEST(HostCommands, MapTakesTheWordsAfterTheLevelAsSpawnParameters) {
  TestGame_Start();
  TestGame_Run("map start x y\n", 20);
  EXPECT_STREQ(cl_session.spawn_parameters, "x y ");
  EXPECT_EQ(sv.active, 1);
  EXPECT_STREQ(sv.name, "start");
  EXPECT_EQ(cl_session.signon, CLIENT_SIGNONS);
  EXPECT_EQ(cl_session.demo_number, -1);

  // From a client it does nothing.
  const double time = sv.time;
  TestGame_FromClient(0, "map nowhere");
  EXPECT_STREQ(sv.name, "start");
  EXPECT_EQ(sv.time, time);
}

TEST(HostCommands, KickBySlotNumberOrByNameWithTheRestOfTheLineAsMessage) {
  TestGame_Start({"-listen", "4"});
  TestGame_AddClient(1, "Ann");
  TestGame_AddClient(2, "Bob");
  TestGame_AddClient(3, "Cid");

  // Typed at the server's console; no frame runs, so the hand-made slots stay.
  TestGame_Local("kick # 3 bye now");
  EXPECT_EQ(svs.clients[2].active, 0);
  EXPECT_THAT(TestGame_TakePrints(2), ElementsAre("Kicked by player: bye now\n"));

  TestGame_Local("kick cid");
  EXPECT_EQ(svs.clients[3].active, 0);
  EXPECT_THAT(TestGame_TakePrints(3), ElementsAre("Kicked by player\n"));

  // Out of range, unknown, and a client kicking itself: nothing happens.
  TestGame_Local("kick # 9");
  TestGame_Local("kick nobody");
  svs.clients[1].privileged = 1;
  TestGame_FromClient(1, "kick Ann");
  EXPECT_EQ(svs.clients[1].active, 1);
  EXPECT_EQ(host_globals.current_client, &svs.clients[1]) << "the current client is restored";
}

TEST(HostCommands, CheatsAreRefusedInDeathmatchUnlessPrivileged) {
  TestGame_Start({"-listen", "4"});
  ASSERT_NE(pr.global_struct->deathmatch, 0.0f);
  TestGame_AddClient(1, "Ann");
  TestGame_AddClient(2, "Bob");
  edict* player = Player(1);

  for (const char* cheat : {"god", "notarget", "noclip", "fly", "give h 250", "kick Bob"})
    TestGame_FromClient(1, cheat);
  EXPECT_EQ(player->v.flags, 0.0f);
  EXPECT_EQ(player->v.move_type, 0.0f);
  EXPECT_EQ(player->v.health, 100.0f);
  EXPECT_EQ(svs.clients[2].active, 1);
  EXPECT_TRUE(TestGame_TakePrints(1).empty());

  svs.clients[1].privileged = 1;
  TestGame_FromClient(1, "god");
  TestGame_FromClient(1, "notarget");
  TestGame_FromClient(1, "noclip");
  EXPECT_EQ(player->v.flags, 64.0f + 128.0f);
  EXPECT_EQ(player->v.move_type, 8.0f);
  EXPECT_EQ(host_globals.noclip, 1);
  TestGame_FromClient(1, "noclip");
  TestGame_FromClient(1, "fly");
  TestGame_FromClient(1, "fly");
  EXPECT_EQ(player->v.move_type, 3.0f);
  EXPECT_EQ(host_globals.noclip, 0);
  EXPECT_THAT(TestGame_TakePrints(1), ElementsAre("godmode ON\n", "notarget ON\n", "noclip ON\n",
                                                  "noclip OFF\n", "flymode ON\n", "flymode OFF\n"));
}

TEST(HostCommands, CheatsTypedLocallyInASinglePlayerGameReachThePlayer) {
  TestGame_Start();
  EXPECT_THAT(TestGame_Run("god\n"), HasSubstr("godmode ON\n"));
  EXPECT_EQ(SaturateToInt(Player(0)->v.flags) & 64, 64);

  TestGame_Run("give 2 0\ngive 9 0\n");
  EXPECT_EQ(Player(0)->v.items, static_cast<float>(1 | 1 | 128)) << "the sample game starts with item 1";
  TestGame_Run("give h 250\ngive s 40\ngive n 41\ngive r 42\ngive c 43\ngive l 44\n");
  EXPECT_EQ(Player(0)->v.health, 250.0f) << "above any maximum the game keeps";
  EXPECT_EQ(Player(0)->v.ammo_shells, 40.0f);
  EXPECT_EQ(Player(0)->v.ammo_nails, 41.0f) << "\"l\" does nothing without the expansion";
  EXPECT_EQ(Player(0)->v.ammo_rockets, 42.0f);
  EXPECT_EQ(Player(0)->v.ammo_cells, 43.0f);
}

// With the second expansion some digits name its own item bits; "6" is one of two
// items, chosen by the letter after it.
TEST(HostCommands, GiveDigitsWithTheSecondExpansionTakeItsItemBits) {
  TestGame_Start();
  com_sorbelin = 1;
  const std::pair<const char*, int> cases[] = {
      {"6a", 65536}, {"6", 16}, {"6b", 16}, {"9", 8388608}, {"0", 128},
      {"1", 0},      {"2", 1},  {"5", 8},   {"8", 64},
  };
  for (const auto& [what, bit] : cases) {
    Player(0)->v.items = 0;
    TestGame_FromClient(0, std::string("give ") + what + " 0");
    EXPECT_EQ(Player(0)->v.items, static_cast<float>(bit)) << what;
  }
}

TEST(HostCommands, PingPrintsEachClientsMeanTimeInMilliseconds) {
  TestGame_Start({"-listen", "4"});
  TestGame_AddClient(1, "Ann");
  TestGame_AddClient(2, "Bob");
  for (float& time : svs.clients[0].ping_times) time = 0.125f;
  for (int i = 0; i < NUM_PING_TIMES; i++) svs.clients[1].ping_times[i] = i < 8 ? 0.5f : 1.0f;
  for (int i = 0; i < NUM_PING_TIMES; i++) svs.clients[2].ping_times[i] = i == 0 ? 0.0159f : 0;
  TestGame_FromClient(1, "ping");
  // Bob's mean is just under one millisecond: it is cut, not rounded.
  EXPECT_THAT(TestGame_TakePrints(1),
              ElementsAre("Client ping times:\n", " 125 player\n", " 750 Ann\n", "   0 Bob\n"));
}

TEST(HostCommands, KillPausePingAndTheSignOnStepsFromTheConsole) {
  TestGame_Start();
  EXPECT_EQ(TestGame_Run("prespawn\nspawn\nbegin\n", 1),
            "prespawn is not valid from the console\nspawn is not valid from the console\n"
            "begin is not valid from the console\n");

  TestGame_Run("kill\n");
  EXPECT_EQ(Player(0)->v.frags, -1.0f) << "the sample game's suicide costs a frag";
  Player(0)->v.health = 0;
  EXPECT_THAT(TestGame_Run("kill\n"), HasSubstr("Can't suicide -- allready dead!\n"));

  EXPECT_THAT(TestGame_Run("pause\n"), HasSubstr("player paused the game\n"));
  EXPECT_EQ(sv.paused, 1);
  EXPECT_EQ(cl.paused, 1);
  EXPECT_THAT(TestGame_Run("pause\n"), HasSubstr("player unpaused the game\n"));
  EXPECT_EQ(sv.paused, 0);
  Cvar_Set("pausable", "0");
  EXPECT_THAT(TestGame_Run("pause\n"), HasSubstr("Pause not allowed.\n"));

  EXPECT_THAT(TestGame_Run("ping\n"), HasSubstr("Client ping times:\n"));
  const std::string status = TestGame_Run("status\n", 1);
  EXPECT_THAT(status,
              HasSubstr("host:    UNNAMED\nversion: 1.09\nmap:     start\nplayers: 1 active (1 max)\n\n#1 "));
  EXPECT_THAT(status, HasSubstr("#1  player             -1   0:00:00\n   LOCAL\n"));
}

TEST(HostCommands, ChangelevelRestartAndReconnectSignOnAgain) {
  TestGame_Start();
  EXPECT_EQ(TestGame_Run("changelevel\n", 1), "changelevel <levelname> : continue game on a new level\n");

  TestGame_Frames(10);
  Player(0)->v.health = 42;
  TestGame_Run("changelevel start\n", 1);
  EXPECT_LT(sv.time, 1.5) << "a new level";
  EXPECT_EQ(svs.clients[0].spawn_parms[0], 42.0f) << "the spawn parameters were saved";
  TestGame_Frames(20);
  EXPECT_EQ(cl_session.signon, CLIENT_SIGNONS);
  EXPECT_EQ(svs.clients[0].spawned, 1);

  // "reconnect" starts the sign-on over; the restarted level's information
  // brings the client through it again.
  TestGame_Frames(10);
  TestGame_Run("reconnect\n", 1);
  EXPECT_EQ(cl_session.signon, 0);
  TestGame_Run("restart\n", 1);
  EXPECT_LT(sv.time, 1.5);
  TestGame_Frames(20);
  EXPECT_EQ(cl_session.signon, CLIENT_SIGNONS);

  // Without a server, and from a client, only the server may change the level.
  TestGame_Run("disconnect\n", 1);
  EXPECT_EQ(sv.active, 0);
  EXPECT_EQ(TestGame_Run("changelevel start\n", 1), "Only the server may changelevel\n");
  EXPECT_EQ(TestGame_Run("restart\n", 1), "");
}

TEST(HostCommands, StartdemosKeepsEightNames) {
  TestGame_Start();
  // With a server running the loop is only listed, not started.
  const std::string output = TestGame_Run("startdemos a b c d e f g h i j\n", 1);
  EXPECT_EQ(output, "Max 8 demos in demoloop\n8 demo(s) in loop\n");
  EXPECT_STREQ(cl_session.demo_names[0], "a");
  EXPECT_STREQ(cl_session.demo_names[7], "h");
  EXPECT_EQ(cl_session.demo_number, -1);
  TestGame_Run("startdemos onlyone\n", 1);
  EXPECT_STREQ(cl_session.demo_names[0], "onlyone");
  EXPECT_STREQ(cl_session.demo_names[1], "") << "the earlier list is gone";
}

// A game started by hand ends the attract loop, even where no connection is made
// (the replay of a network recording keeps the local client out).
TEST(HostCommands, StartingAGameByHandStopsTheDemoLoop) {
  TestGame_Start();
  struct Case {
    const char* line;
    bool replaying;
  };
  const Case cases[] = {{"map start", false}, {"connect local", false}, {"connect local", true}};
  for (const Case& c : cases) {
    cl_session.demo_number = 2;
    if (c.replaying) net_state.vcr_file = 0;
    testing::internal::CaptureStdout();
    TestGame_Local(c.line);
    testing::internal::GetCapturedStdout();
    net_state.vcr_file = -1;
    EXPECT_EQ(cl_session.demo_number, -1) << c.line << (c.replaying ? " replaying" : "");
  }
}

// "demos" goes on with the loop where it is; a stopped loop starts again at its
// second demo.
TEST(HostCommands, DemosGoesOnWithTheLoopAndRestartsAStoppedOne) {
  TestGame_Start();
  TestGame_Run("startdemos a b c\n", 1);
  struct Case {
    int number;
    const char* queued;
    int next;
  };
  const Case cases[] = {
      {-1, "playdemo b\n", 2},
      {0, "playdemo a\n", 1},
      {2, "playdemo c\n", 3},
      {3, "playdemo a\n", 1},  // past the list: from its start
  };
  for (const Case& c : cases) {
    SZ_Clear(&command_buffer);
    cl_session.demo_number = c.number;
    TestGame_Local("demos");
    EXPECT_EQ(TestCommands_BufferText(), c.queued) << c.number;
    EXPECT_EQ(cl_session.demo_number, c.next) << c.number;
  }
  EXPECT_EQ(sv.active, 0) << "the game was left";
}

// A viewthing entity showing the model of the given precache index.
edict* SpawnViewthing(int model_index) {
  edict* e = ED_Alloc();
  e->v.class_name = PR_SetString("viewthing");
  e->v.model_index = static_cast<float>(model_index);
  return e;
}

int PrecacheIndex(const char* name) {
  for (int i = 1; i < MAX_MODELS && cl.model_precache[i]; i++)
    if (!std::strcmp(cl.model_precache[i]->name, name)) return i;
  return -1;
}

TEST(HostCommands, ViewthingFramesStayInRangeAndNeedAMesh) {
  TestGame_Start();
  EXPECT_EQ(TestGame_Run("viewnext\n", 1), "No viewthing on map\n");

  const int mesh = PrecacheIndex("progs/player.mdl");
  ASSERT_GT(mesh, 0);
  edict* e = SpawnViewthing(mesh);
  const int frames = cl.model_precache[mesh]->frame_count;
  ASSERT_GE(frames, 1);

  EXPECT_THAT(TestGame_Run("viewprev\n", 1), testing::StartsWith("frame 0: "));
  EXPECT_EQ(e->v.frame, 0.0f);
  TestGame_Run("viewframe 1000\n", 1);
  EXPECT_EQ(e->v.frame, static_cast<float>(frames - 1));
  TestGame_Run("viewnext\n", 1);
  EXPECT_EQ(e->v.frame, static_cast<float>(frames - 1));

  // A negative frame, and stepping through a model that is not a mesh, are refused.
  EXPECT_EQ(TestGame_Run("viewframe -1\n", 1), "Bad frame -1\n");
  EXPECT_EQ(e->v.frame, static_cast<float>(frames - 1));
  e->v.model_index = 1;  // the world: a brush model
  EXPECT_EQ(TestGame_Run("viewnext\n", 1), "The viewthing's model has no frames to step through\n");
  e->v.model_index = 100000;
  EXPECT_EQ(TestGame_Run("viewmodel progs/player.mdl\n", 1), "Can't load progs/player.mdl\n");
  e->v.model_index = 1;
  TestGame_Run("viewmodel progs/player.mdl\n", 1);
  EXPECT_EQ(cl.model_precache[1], cl.model_precache[mesh]);
  EXPECT_THAT(TestGame_Run("viewmodel progs/none.mdl\n", 1),
              testing::EndsWith("Can't load progs/none.mdl\n"));
}

TEST(HostCommands, VersionAndTheCommandOrder) {
  TestGame_Start();
  EXPECT_THAT(TestGame_Run("version\n", 1), testing::StartsWith("Version 1.09\nExe: "));
  // The commands are registered in their order: the list's head is the newest.
  std::vector<std::string> names;
  for (console_command* c = command_list; c; c = c->next) names.insert(names.begin(), c->name);
  const std::vector<std::string> expected = {
      "status",      "quit",     "god",       "notarget",  "fly",      "map",      "restart",
      "changelevel", "connect",  "reconnect", "name",      "noclip",   "version",  "say",
      "say_team",    "tell",     "color",     "kill",      "pause",    "spawn",    "begin",
      "prespawn",    "kick",     "ping",      "load",      "save",     "give",     "startdemos",
      "demos",       "stopdemo", "viewmodel", "viewframe", "viewnext", "viewprev", "mcache"};
  auto first = std::find(names.begin(), names.end(), "status");
  ASSERT_NE(first, names.end());
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(expected.size())), expected);
}

}  // namespace

namespace {

// A level change to a level that is not there ends the game for its clients: no
// slot stays taken by a client of the level that is gone, and the next "map" starts.
TEST(HostCommands, ChangelevelToAMissingLevelFreesTheSlotsForTheNextMap) {
  TestGame_Start({"-listen", "4"});
  TestGame_AddClient(1, "Ann");
  const std::string output = TestGame_Run("changelevel nowhere\n", 5);
  EXPECT_THAT(output, HasSubstr("Couldn't spawn server maps/nowhere.bsp\n"));
  EXPECT_EQ(sv.active, 0);
  EXPECT_EQ(svs.clients[0].active, 0);
  EXPECT_EQ(svs.clients[1].active, 0);
  EXPECT_NE(cl_session.state, CONNECTION_CONNECTED) << "the local client was told the game is over";

  EXPECT_THAT(TestGame_Run("map start\n", 20), Not(HasSubstr("Host_Error")));
  EXPECT_EQ(sv.active, 1);
  EXPECT_EQ(cl_session.signon, CLIENT_SIGNONS);
  EXPECT_EQ(svs.clients[0].spawned, 1);
}

}  // namespace

namespace {

// The sample game with a second level, "broken", whose entity text names a function
// the game program lacks: its spawn ends in a host error.
void AddBrokenLevel(kit_member_list& members) {
  kit_bsp level = Kit_SampleLevel();
  level.entities += "{\n\"classname\" \"light\"\n\"think\" \"no_such_function\"\n}\n";
  Kit_AddMember(members, "maps/broken.bsp", Kit_WriteBsp(level));
}

// A level change whose level fails part way through its spawn ends the game for
// its clients too: the next "map" finds every slot free and the loopback unused.
TEST(HostCommands, ALevelThatFailsToSpawnFreesTheSlotsForTheNextMap) {
  TestGame_Init(AddBrokenLevel, {"-listen", "4"});
  TestGame_Run("map start\n", 20);
  ASSERT_EQ(cl_session.signon, CLIENT_SIGNONS);
  TestGame_AddClient(1, "Ann");

  EXPECT_THAT(TestGame_Run("changelevel broken\n", 5), HasSubstr("Host_Error: "));
  EXPECT_EQ(sv.active, 0);
  EXPECT_EQ(Host_ActiveClientCount(), 0);
  EXPECT_NE(cl_session.state, CONNECTION_CONNECTED);

  EXPECT_THAT(TestGame_Run("map start\n", 20), Not(HasSubstr("Host_Error")));
  EXPECT_EQ(sv.active, 1);
  EXPECT_EQ(cl_session.signon, CLIENT_SIGNONS);
}

// Bytes in use in the main zone.
int ZoneBytesInUse() {
  int used = 0;
  const zone_block* sentinel = &memory_state.zone->block_list;
  for (const zone_block* b = reinterpret_cast<const zone_block*>(Memory_Address(sentinel->next));
       b != sentinel; b = reinterpret_cast<const zone_block*>(Memory_Address(b->next)))
    if (b->tag) used += b->size;
  return used;
}

// Every way of starting a level over, many times: the memory in use after each
// cycle is what it was after the first.
TEST(HostCommands, LevelCyclesKeepMemoryLevel) {
  TestGame_Start();
  const char* cycles[] = {"changelevel start\n",
                          "restart\n",
                          "map start\n",
                          "save cycle\n",
                          "load cycle\n",
                          "kill\n",
                          "changelevel nowhere\nmap start\n"};
  for (const char* cycle : cycles) {
    int low = 0, high = 0, zone = 0;
    for (int i = 0; i < 6; ++i) {
      TestGame_Run(cycle, 30);
      ASSERT_EQ(sv.active, 1) << cycle;
      ASSERT_EQ(cl_session.signon, CLIENT_SIGNONS) << cycle;
      if (i == 1) {
        low = Hunk_GetLowMark();
        high = Hunk_GetHighMark();
        zone = ZoneBytesInUse();
      } else if (i > 1) {
        EXPECT_EQ(Hunk_GetLowMark(), low) << cycle << i;
        EXPECT_EQ(Hunk_GetHighMark(), high) << cycle << i;
        EXPECT_EQ(ZoneBytesInUse(), zone) << cycle << i;
      }
    }
  }
}

}  // namespace
