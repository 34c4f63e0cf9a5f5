// Texts the engine hands the game program stay reachable however long a level
// runs: a program that builds new texts every frame through the built-ins runs
// 100,000 server frames, and what it still holds reads back right.
#include <gtest/gtest.h>

#include <string>

#include "core/msg.h"
#include "host/host.h"
#include "host/host_server.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/exec.h"
#include "server/progs.h"
#include "server/server.h"
#include "tests/support/server_support.h"

TEST(EngineTexts, HundredThousandFramesOfNewTexts) {
  kit_program p = TestServer_Program();
  const int self = p.FindGlobal("self");
  const int world = p.FindGlobal("world");
  const int time = p.FindGlobal("time");
  const int map_name = p.FindGlobal("map_name");
  const int number = p.AddGlobal("held_number", KIT_TYPE_STRING);
  const int vector = p.AddGlobal("held_vector", KIT_TYPE_STRING);
  const int map = p.AddGlobal("held_map", KIT_TYPE_STRING);
  const int model = p.AddGlobal("held_model", KIT_TYPE_STRING);
  const int name = p.AddGlobal("held_name", KIT_TYPE_STRING);
  p.DeclareBuiltin("float_to_string", 26, {1});
  p.DeclareBuiltin("vector_to_string", 27, {3});
  p.BeginFunction("make_texts");
  {
    const int where = p.Local(KIT_TYPE_VECTOR);
    p.Emit(KOP_LOAD_V, self, p.FieldGlobal("origin"), where);
    p.EmitCall(p.FunctionGlobal("vector_to_string"), {{where, true}});
    p.Emit(KOP_STORE_S, KIT_OFS_RETURN, vector);
    p.EmitCall(p.FunctionGlobal("float_to_string"), {{time}});
    p.Emit(KOP_STORE_S, KIT_OFS_RETURN, number);
    p.Emit(KOP_STORE_S, map_name, map);
    p.Emit(KOP_LOAD_S, world, p.FieldGlobal("model"), model);
    p.Emit(KOP_LOAD_S, self, p.FieldGlobal("net_name"), name);
  }
  p.EndFunction();

  TestServer_StartEngine(TestServer_UseProgram(p));
  SpawnServer("start");
  ASSERT_EQ(sv.active, 1);
  TestServer_SignOn();
  edict* player = EDICT_NUM(1);
  player->v.origin = {1, 2, 3};

  const prog_function make_texts = static_cast<prog_function>(ED_FindFunction("make_texts") - pr.functions);
  constexpr int FRAMES = 100000;
  int datagrams = 0;
  for (int frame = 0; frame < FRAMES; ++frame) {
    pr.global_struct->time = static_cast<float>(frame);
    pr.global_struct->self = EDICT_TO_PROG(player);
    PR_ExecuteProgram(make_texts);
    host_globals.frame_time = 0.1;
    host_globals.real_time += 0.1;
    Host_RunServerFrame();
    while (NET_GetMessage(test_client_socket) > 0) ++datagrams;
    ASSERT_EQ(TestServer_Client()->active, 1) << frame;
  }

  EXPECT_EQ(datagrams, FRAMES);
  auto Held = [](const char* global) {
    return std::string(PR_GetString(G_INT(ED_FindGlobalDef(global)->offset)));
  };
  EXPECT_EQ(Held("held_number"), std::to_string(FRAMES - 1));
  // Both number texts share one buffer: the earlier one reads as the later.
  EXPECT_EQ(Held("held_vector"), std::to_string(FRAMES - 1));
  EXPECT_EQ(Held("held_map"), "start");
  EXPECT_EQ(Held("held_model"), "maps/start.bsp");
  EXPECT_EQ(Held("held_name"), "unconnected");
  // The texts made every frame never took new room.
  EXPECT_LE(pr.engine_string_count, 4);
}
