// The sample game's program run by the engine on the sample level: every function
// the engine calls exists, and a client is put at the player start.
#include <gtest/gtest.h>

#include "server/edict.h"
#include "server/exec.h"
#include "server/server.h"
#include "tests/support/server_support.h"
#include "tools/kit/sample_progs.h"
#include "tools/kit/world_sample.h"

TEST(SampleProgram, LoadsAndPutsAClientAtThePlayerStart) {
  TestServer_StartEngine();
  SpawnServer("start");
  ASSERT_EQ(sv.active, 1);
  const program_globals& g = *pr.global_struct;
  for (prog_function f :
       {g.start_frame, g.player_pre_think, g.player_post_think, g.client_kill, g.client_connect,
        g.put_client_in_server, g.client_disconnect, g.set_new_parms, g.set_change_parms})
    EXPECT_GT(f, 0);
  ASSERT_NE(ED_FindFunction(KIT_SAMPLE_WORLD_CLASS), nullptr);
  ASSERT_NE(ED_FindFunction(KIT_SAMPLE_PLAYER_START_CLASS), nullptr);

  TestServer_SignOn();
  edict* player = EDICT_NUM(1);
  const auto start = Kit_SamplePlayerStart();
  EXPECT_STREQ(PR_GetString(player->v.class_name), "player");
  EXPECT_EQ(player->v.origin.x, start[0]);
  // Put 1 unit above the start, then dropped by physics onto the floor below
  // (stopping 1/32 unit short of it).
  EXPECT_LT(player->v.origin.z, start[2] + 1);
  EXPECT_FLOAT_EQ(player->v.origin.z, 24.03125f);
  EXPECT_EQ(player->v.health, 100.0f);
  EXPECT_EQ(player->v.view_offset.z, 22.0f);
  EXPECT_STREQ(PR_GetString(player->v.weapon_model), KIT_SAMPLE_WEAPON_MODEL);
  for (prog_function f : {g.start_frame, g.player_pre_think, g.player_post_think, g.client_kill,
                          g.set_change_parms, g.client_disconnect}) {
    pr.global_struct->self = EDICT_TO_PROG(player);
    PR_ExecuteProgram(f);
  }
  EXPECT_EQ(player->v.frags, -1.0f);
  EXPECT_EQ(g.spawn_parms[0], 100.0f);  // set_change_parms carries the health
}
