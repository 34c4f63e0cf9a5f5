// One server frame of the sample level: a client signed on through the loopback
// driver, standing still; the frame reads its moves, runs physics for every entity
// (the door, the cycling platform, the walking monster, the items and the
// teleporter) and sends it its update, which is read back and dropped. Counted per
// frame by `bash build.sh callgrind server`, so that later changes can be compared.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/args.h"
#include "core/msg.h"
#include "host/host.h"
#include "host/host_parameters.h"
#include "host/host_server.h"
#include "net/net.h"
#include "platform/ps2/sys.h"
#include "platform/sim/fileio.h"
#include "platform/sim/settings.h"
#include "server/server.h"
#include "tests/bench/bench_support.h"
#include "tools/kit/sample.h"

namespace {

ksocket* client;

// The frame with a move from the client and everything it is sent read back.
void ServerFrame() {
  byte data[32];
  sizebuf move{0, 0, data, sizeof(data), 0};
  MSG_WriteByte(&move, 3);  // a move message: time, angles, speeds, buttons, impulse
  MSG_WriteFloat(&move, static_cast<float>(sv.time));
  for (int i = 0; i < 3; ++i) MSG_WriteByte(&move, 0);
  for (int i = 0; i < 3; ++i) MSG_WriteShort(&move, 0);
  MSG_WriteByte(&move, 0);
  MSG_WriteByte(&move, 0);
  NET_SendUnreliable(client, &move);
  host_globals.frame_time = 0.1;
  Host_RunServerFrame();
  while (NET_GetMessage(client) > 0) {
  }
}

// The engine on the sample game in a fresh folder, the level spawned and the
// client signed on; once per process.
void StartServer() {
  static bool started;
  if (started) return;
  started = true;

  static char folder[] = "/tmp/kelvo-bench-XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  const std::string mass = std::string(folder) + "/mass:";
  std::filesystem::create_directories(mass + "/ov1");
  if (!Kit_WriteSampleGame(mass)) std::abort();
  Sim_SetMassFolder(mass.c_str());
  if (::chdir(folder) != 0) std::abort();
  Sys_ResetFileHandles();
  Sim_SetTimerMode(sim_timer_mode::manual);

  static const char* const arguments[] = {"kelvo"};
  COM_SetupArguments(1, arguments);
  static host_parameters parameters;
  parameters.base_directory = ".";
  parameters.argument_count = com_argc;
  parameters.arguments = com_argv;
  parameters.memory_size = 0x1800000;
  parameters.memory_base = std::malloc(static_cast<size_t>(parameters.memory_size));
  Host_Init(&parameters);

  SpawnServer("start");
  client = NET_ConnectToHost("local");
  ServerFrame();
  host_globals.current_client = svs.clients;
  SV_PreSpawn(svs.clients);
  ServerFrame();
  SV_Spawn(svs.clients);
  ServerFrame();
  SV_Begin(svs.clients);
  ServerFrame();
}

void BM_ServerFrame(benchmark::State& state) {
  StartServer();
  for (auto _ : state) ServerFrame();
  state.counters["entities"] = sv.num_edicts;
}
KELVO_BENCHMARK(BM_ServerFrame, 500);

}  // namespace
