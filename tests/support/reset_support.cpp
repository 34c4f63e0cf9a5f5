// Puts the engine's global state back as a fresh process has it. Every record
// that outlives an engine start and points into the memory block, or that a
// module only clears when it first starts, is listed here.
#include "tests/support/reset_support.h"

#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/screen.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/keys.h"
#include "core/msg.h"
#include "core/wad.h"
#include "host/host.h"
#include "net/loopback.h"
#include "net/net.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sys.h"
#include "platform/sim/fileio.h"
#include "render/draw.h"
#include "render/model.h"
#include "render/surface_cache.h"
#include "server/progs.h"
#include "server/server.h"

namespace {

// The core: registries, the command buffer, the console, keys, files, the
// picture archive and the message reader.
void ResetCore() {
  for (console_variable* variable = cvar_list; variable;) {
    console_variable* next = variable->next;
    variable->text = variable->default_text;
    variable->value = 0;
    variable->next = nullptr;
    variable = next;
  }
  cvar_list = nullptr;
  cvar_server_changed = nullptr;
  command_list = nullptr;
  alias_list = nullptr;
  Cmd_ForgetArguments();
  command_source = 0;
  command_buffer = sizebuf{};
  command_wait = 0;

  con = console_state{};
  key_state = key_state_record{};
  key_dest = key_game;

  com_searchpaths = nullptr;
  com_gamedir[0] = 0;
  com_cachedir[0] = 0;
  wad_base = nullptr;
  wad_lumps = nullptr;
  wad_numlumps = 0;
  network_message = sizebuf{};
  message_read_position = 0;
  message_bad_read = 0;
}

// The host, the network layer and its loopback driver.
void ResetHostAndNetwork() {
  host_globals = host_state_record{};
  net_state = NET_InitialState();
  loop_client = nullptr;
  loop_server = nullptr;
  loop_connect_pending = 0;
}

// The server and its virtual machine.
void ResetServer() {
  sv = server_state{};
  svs = server_static{};
  pr = program_state{};
}

// The client, its screen and menus.
void ResetClient() {
  cl = client_state{};
  cl_session = CL_StartSession();
  screen_initialized = 0;
  menu_numcachepics = 0;
  std::memset(menu_cachepics, 0, sizeof menu_cachepics);
}

// Models and the renderer.
void ResetRender() {
  mod_numknown = 0;
  std::memset(model_table, 0, sizeof model_table);
  loadmodel = nullptr;
  surface_cache_base = nullptr;
  surface_cache_size = 0;
  surface_cache_rover = nullptr;
  surface_cache_initial_rover = nullptr;
}

// The platform layer: the display and the file handles.
void ResetPlatform() {
  vid = video_definition{};
  vid_state = video_state{};
  Sim_CloseAllFiles();
  Sys_ResetFileHandles();
}

}  // namespace

void TestEngine_Reset() {
  ResetCore();
  ResetHostAndNetwork();
  ResetServer();
  ResetClient();
  ResetRender();
  ResetPlatform();
}

void* TestEngine_NewBlock(int size) {
  static void* block;
  std::free(block);
  block = std::malloc(static_cast<std::size_t>(size));
  if (!block) std::abort();
  return block;
}
