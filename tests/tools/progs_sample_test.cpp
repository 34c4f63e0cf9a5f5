// The sample game's program loads in the engine, names every function the engine
// calls, and puts a client at the player's start.
#include "tools/kit/sample_progs.h"

#include <gtest/gtest.h>

#include "server/ed_parse.h"
#include "server/exec.h"
#include "tests/support/vm_support.h"

TEST(SampleProgram, LoadsAndPutsAClientAtThePlayerStart) {
  TestVM_Start(Kit_SampleProgs());
  TestVM_SpawnEdicts();
  const program_globals& g = *pr.global_struct;
  for (prog_function f : {g.start_frame, g.player_pre_think, g.player_post_think, g.client_kill,
                          g.client_connect, g.put_client_in_server, g.client_disconnect,
                          g.set_new_parms, g.set_change_parms})
    EXPECT_GT(f, 0);
  ASSERT_NE(ED_FindFunction(KIT_SAMPLE_WORLD_CLASS), nullptr);
  ASSERT_NE(ED_FindFunction(KIT_SAMPLE_PLAYER_START_CLASS), nullptr);

  ED_LoadFromFile(
      "{ \"classname\" \"world_spawn\" }\n"
      "{ \"classname\" \"player_start\" \"origin\" \"64 32 24\" \"angle\" \"90\" }\n");
  ASSERT_EQ(sv.num_edicts, 3);
  EXPECT_EQ(EDICT_NUM(2)->free, 0);

  sv.state = SERVER_ACTIVE;
  edict* player = EDICT_NUM(1);
  pr.global_struct->self = EDICT_TO_PROG(player);
  PR_ExecuteProgram(g.set_new_parms);
  EXPECT_EQ(g.spawn_parms[0], 100.0f);
  PR_ExecuteProgram(g.client_connect);
  PR_ExecuteProgram(g.put_client_in_server);
  EXPECT_STREQ(PR_GetString(player->v.class_name), "player");
  EXPECT_EQ(player->v.origin.x, 64.0f);
  EXPECT_EQ(player->v.origin.z, 25.0f);
  EXPECT_EQ(player->v.angles.y, 90.0f);
  EXPECT_EQ(player->v.health, 100.0f);
  EXPECT_EQ(player->v.view_offset.z, 22.0f);
  for (prog_function f : {g.start_frame, g.player_pre_think, g.player_post_think, g.client_kill,
                          g.set_change_parms, g.client_disconnect})
    PR_ExecuteProgram(f);
  EXPECT_EQ(player->v.frags, -1.0f);
  EXPECT_EQ(EDICT_NUM(0)->free, 0);
}
