// The host: start-up of every subsystem in its order, the host variables, the
// client limit, frame timing and the frame itself, the failure calls and their
// abort point, the reset of level memory, the network recorder's command-line
// header, the configuration writer and the orderly shutdown.
#include "host/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/chase.h"
#include "client/client.h"
#include "client/client_main.h"
#include "client/menu.h"
#include "client/screen.h"
#include "client/statusbar.h"
#include "client/view.h"
#include "core/args.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/hunk.h"
#include "core/keys.h"
#include "core/maths.h"
#include "core/memory.h"
#include "core/msg.h"
#include "core/text.h"
#include "core/wad.h"
#include "host/host_commands.h"
#include "host/host_server.h"
#include "net/net.h"
#include "net/vcr.h"
#include "platform/ps2/cdaudio.h"
#include "platform/ps2/display.h"
#include "platform/ps2/input.h"
#include "platform/ps2/sound.h"
#include "platform/ps2/sys.h"
#include "render/default_texture.h"
#include "render/draw.h"
#include "render/model.h"
#include "render/renderer.h"
#include "render/surface_cache.h"
#include "server/progs.h"
#include "server/server.h"

// The host's shared state: start-up parameters, timing, the abort point and the failure guards.
host_state_record host_globals;
host_profile_record host_profile;
// Another name for the same int, so writes through either name are seen by both.
int& host_initialized = host_globals.initialized;

// The fifteen host variables, registered in this order by Host_InitVariables.
static console_variable host_framerate{"host_framerate", "0"};
static console_variable host_speeds{"host_speeds", "0"};
static console_variable sys_ticrate{"sys_ticrate", "0.05"};
static console_variable serverprofile{"serverprofile", "0"};
static console_variable fraglimit{"fraglimit", "0", 0, 1};
static console_variable timelimit{"timelimit", "0", 0, 1};
static console_variable teamplay{"teamplay", "0", 0, 1};
static console_variable samelevel{"samelevel", "0"};
static console_variable noexit{"noexit", "0", 0, 1};
static console_variable skill{"skill", "1"};
static console_variable developer{"developer", "0"};
static console_variable deathmatch{"deathmatch", "0"};
static console_variable coop{"coop", "0"};
static console_variable pausable{"pausable", "1"};
static console_variable temp1{"temp1", "0"};

// The list lets Host_InitVariables register all the host variables in one loop. The static_assert
// below must change whenever an entry is added or removed.
static console_variable* const host_variables[] = {
    &host_framerate, &host_speeds, &sys_ticrate, &serverprofile, &fraglimit,
    &timelimit,      &teamplay,    &samelevel,   &noexit,        &skill,
    &developer,      &deathmatch,  &coop,        &pausable,      &temp1,
};
static_assert(countof(host_variables) == 15);

// The colour map: 64 light levels of 256 entries each.
constexpr int HOST_COLOUR_MAP_SIZE = 64 * 256;

// ---------------------------------------------------------------------------
// Start-up

// An argument of the record, looked up as COM_FindParm does, before the common
// services hold the list.
static bool Host_HasArgument(const host_parameters* parameters, const char* text) {
  // Index 0, the program name, is skipped, and so are null entries. This runs before com_argv is
  // set, which is why COM_FindParm cannot be used yet.
  for (int i = 1; i < parameters->argument_count; i++) {
    if (parameters->arguments[i] && !COM_CompareString(parameters->arguments[i], text)) return true;
  }
  return false;
}

// Host_SetClientLimit runs after the loop, so the "deathmatch" variable it sets is already
// registered.
void Host_InitVariables() {
  Host_InitCommands();
  for (console_variable* variable : host_variables) Cvar_RegisterVariable(variable);
  Host_SetClientLimit();
  host_globals.host_time = 1.0;
}

// The number after a client-limit switch, or the default when the switch is last.
static int Host_ClientCountAfter(int at) {
  // COM_ParseInt gives 0 for a non-number, and Host_SetClientLimit then turns 0 into the default.
  // For example, "-listen -foo" gives HOST_DEFAULT_CLIENTS.
  if (at == com_argc - 1) return HOST_DEFAULT_CLIENTS;
  return COM_ParseInt(com_argv[at + 1]);
}

void Host_SetClientLimit() {
  // With neither switch, the game is single-player with one client.
  int max_clients = 1;
  int dedicated = COM_FindParm("-dedicated");
  cl_session.state = dedicated ? CONNECTION_DEDICATED : CONNECTION_DISCONNECTED;
  if (dedicated) max_clients = Host_ClientCountAfter(dedicated);

  int listen = COM_FindParm("-listen");
  if (listen) {
    if (dedicated) Sys_Error("Only one of -dedicated or -listen can be specified");
    max_clients = Host_ClientCountAfter(listen);
  }

  // Values below 1 become the default; values above HOST_MAX_CLIENTS are cut to it.
  if (max_clients < 1)
    max_clients = HOST_DEFAULT_CLIENTS;
  else if (max_clients > HOST_MAX_CLIENTS)
    max_clients = HOST_MAX_CLIENTS;

  svs.max_clients = max_clients;
  // At least HOST_MIN_CLIENT_SLOTS slots are allocated, even when fewer clients are allowed.
  svs.client_limit = max_clients < HOST_MIN_CLIENT_SLOTS ? HOST_MIN_CLIENT_SLOTS : max_clients;
  // This allocation happens before Host_Init takes its hunk mark, so the slots survive
  // Host_ResetLevelMemory.
  svs.clients = static_cast<server_client*>(
      Hunk_Alloc(svs.client_limit * static_cast<int>(sizeof(server_client)), "clients"));
  // More than one client turns deathmatch on; a single client turns it off.
  Cvar_SetFloat("deathmatch", max_clients > 1 ? 1.0f : 0.0f);
}

// ---------------------------------------------------------------------------
// The network recorder's header: signature, argument count, then each argument as
// a length (NUL included) and its bytes, all little-endian.

static void Host_PutLong(int handle, int32_t value) {
  // Always written little-endian, whatever the host's byte order, to match Host_GetLong.
  byte bytes[4];
  COM_PutLittle(bytes, static_cast<uint32_t>(value), 4);
  Sys_WriteHandle(handle, bytes, 4);
}

static int32_t Host_GetLong(int handle) {
  byte bytes[4];
  if (Sys_ReadHandle(handle, bytes, 4) != 4) Sys_Error("Truncated vcr file\n");
  return COM_ReadLittleLong(bytes);
}

// A replay must be started with "-playback" alone; every other argument comes from the file.
static void Host_StartPlayback(host_parameters* parameters) {
  if (parameters->argument_count != 2) Sys_Error("No other parameters allowed with -playback\n");

  int handle = -1;
  Sys_OpenForRead(VCR_FILE_NAME, &handle);
  if (handle == -1) Sys_Error("playback file not found\n");
  if (Host_GetLong(handle) != VCR_SIGNATURE) Sys_Error("Invalid signature in vcr file\n");

  // The count and the lengths come from the file: bounded, so that the list fits
  // the common services' argument list and no string runs past its block.
  const int32_t count = Host_GetLong(handle);
  if (count < 0 || count > VCR_MAX_ARGUMENTS) Sys_Error("Invalid argument count in vcr file\n");

  // count + 1 entries are allocated, because slot 0 keeps this run's program name.
  const char** list =
      static_cast<const char**>(std::malloc(sizeof(char*) * static_cast<std::size_t>(count + 1)));
  if (!list) Sys_Error("Host_SetupVcr: out of memory");
  list[0] = parameters->arguments[0];
  for (int i = 1; i <= count; i++) {
    const int32_t length = Host_GetLong(handle);
    // The recorded length includes the NUL, so a valid length is at least 1.
    if (length < 1 || length > VCR_MAX_ARGUMENT_LENGTH) Sys_Error("Invalid argument length in vcr file\n");
    char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(length)));
    if (!text) Sys_Error("Host_SetupVcr: out of memory");
    if (Sys_ReadHandle(handle, text, length) != length) Sys_Error("Truncated vcr file\n");
    text[length - 1] = 0;  // every argument ends inside its block
    list[i] = text;
  }

  // As recorded: the list already holds what "-safe" added to it then.
  COM_ReplaceArguments(count + 1, list);
  // The record is updated to the restored list, so the rest of Host_Init sees the same arguments
  // as com_argc and com_argv.
  parameters->argument_count = com_argc;
  parameters->arguments = com_argv;
  // The open handle is handed to the network layer, which reads the recorded traffic from it.
  net_state.vcr_file = handle;
}

static void Host_StartRecording(const host_parameters* parameters) {
  const int handle = Sys_OpenForWrite(VCR_FILE_NAME);
  // Failing to create the file is not fatal; the run simply goes unrecorded.
  if (handle == -1) {
    Con_PrintFormatted("Couldn't create %s: nothing is recorded\n", VCR_FILE_NAME);
    return;
  }
  Host_PutLong(handle, VCR_SIGNATURE);
  // The count excludes the program name, which playback takes from its own run.
  Host_PutLong(handle, parameters->argument_count - 1);
  for (int i = 1; i < parameters->argument_count; i++) {
    const char* text = parameters->arguments[i];
    // The replay runs with "-playback" where this run had "-record".
    if (!COM_CompareString(text, "-record")) text = "-playback";
    // The length includes the NUL, which is what Host_StartPlayback checks for.
    const int length = COM_StringLength(text) + 1;
    Host_PutLong(handle, length);
    Sys_WriteHandle(handle, text, length);
  }
  net_state.vcr_file = handle;
}

void Host_SetupVcr(host_parameters* parameters) {
  // Playback is checked first. If "-record" is also given, the argument count is not 2, so
  // playback stops with an error.
  if (COM_FindParm("-playback")) {
    Host_StartPlayback(parameters);
    return;
  }
  if (COM_FindParm("-record")) Host_StartRecording(parameters);
}

void Host_Init(const host_parameters* parameters) {
  // Either of the two switches raises the memory minimum.
  host_globals.memory_minimum = HOST_MINIMUM_MEMORY;
  if (Host_HasArgument(parameters, "-vandu") || Host_HasArgument(parameters, "-sorbelin"))
    host_globals.memory_minimum = HOST_MINIMUM_MEMORY_EXPANSION;

  host_globals.parameters = *parameters;
  host_parameters* own = &host_globals.parameters;
  if (Host_HasArgument(parameters, "-minmemory")) own->memory_size = host_globals.memory_minimum;
  // The message gives the size in megabytes: 8388608 bytes prints " 8.0".
  if (own->memory_size < host_globals.memory_minimum)
    Sys_Error("Only %4.1f megs of memory available, can't execute game",
              static_cast<double>(own->memory_size) / 1048576.0);

  // The argument list is set before the steps below so that COM_FindParm works in
  // Host_SetClientLimit and Host_SetupVcr.
  com_argc = own->argument_count;
  com_argv = own->arguments;
  Memory_Init(own->memory_base, own->memory_size);

  Cbuf_Init();
  Cmd_Init();
  View_Initialize();
  Chase_RegisterVariables();
  // This runs before COM_Init, so a replay's restored arguments are the ones that COM_Init and
  // every later step read.
  Host_SetupVcr(own);
  COM_Init();
  Host_InitVariables();
  // The picture archive is loaded after COM_Init, through the file services.
  W_LoadWadFile("gfx.wad");
  Key_Init();
  Con_Init();
  Menu_RegisterCommands();
  PR_Init();
  Mod_Startup();
  NET_Init();
  SV_Init();
  // The hook is installed only after every subsystem has registered its variables.
  cvar_server_changed = Host_AnnounceServerVariable;

  Con_PrintFormatted("Exe: %s %s\n", __TIME__, __DATE__);
  Con_PrintFormatted("%4.1f megabyte heap\n", static_cast<double>(own->memory_size) / 1048576.0);

  R_MakeDefaultTexture();

  if (NET_HaveClient()) {
    // The drawing code reads whole tables from these: a short file is refused.
    host_globals.base_palette = COM_LoadToHunk("gfx/palette.lmp");
    if (!host_globals.base_palette) Sys_Error("Couldn't load gfx/palette.lmp");
    if (last_file_size < VID_PALETTE_SIZE) Sys_Error("Host_Init: gfx/palette.lmp is too short");
    host_globals.colour_map = COM_LoadToHunk("gfx/colormap.lmp");
    if (!host_globals.colour_map) Sys_Error("Couldn't load gfx/colormap.lmp");
    if (last_file_size < HOST_COLOUR_MAP_SIZE) Sys_Error("Host_Init: gfx/colormap.lmp is too short");
    Input_Init();
    VID_Startup();
    Draw_Setup();
    SCR_Initialize();
    R_Startup();
    Sound_Init();
    CDAudio_Init();
    StatusBar_Initialize();
    CL_Initialize();
  }

  // Prepended, so the startup script runs before any text already queued.
  Cbuf_PrependText("exec kelvo.rc\n");

  // A zero-size block named as the host level, just below the mark taken next.
  Hunk_Alloc(0, "-HOST_HUNKLEVEL-");
  // Host_ResetLevelMemory frees the hunk back to this mark, so everything allocated above this
  // point lasts for one level only.
  host_globals.hunk_level = Hunk_GetLowMark();

  host_globals.initialized = 1;
  Sys_PrintFormatted("========Kelvo Initialized=========\n");
}

// ---------------------------------------------------------------------------
// Frames

bool Host_UpdateFrameTime(float time) {
  // Time accumulates on every call, including calls that run no frame, so short calls add up to
  // one frame.
  host_globals.real_time += static_cast<double>(time);
  // A time demo runs a frame on every call.
  if (!cl_session.time_demo && host_globals.real_time - host_globals.old_real_time < HOST_MIN_FRAME_TIME)
    return false;

  host_globals.frame_time = host_globals.real_time - host_globals.old_real_time;
  host_globals.old_real_time = host_globals.real_time;

  // A positive host_framerate fixes the step and bypasses both limits.
  if (host_framerate.value > 0) {
    host_globals.frame_time = static_cast<double>(host_framerate.value);
  } else if (host_globals.frame_time > HOST_MAX_FRAME_TIME) {
    host_globals.frame_time = HOST_MAX_FRAME_TIME;
  } else if (host_globals.frame_time < HOST_SHORTEST_FRAME) {
    host_globals.frame_time = HOST_SHORTEST_FRAME;
  }
  return true;
}

void Host_ReadConsoleInput() {
  // Every line waiting on the console is queued, not just one.
  for (const char* line = Sys_ReadConsoleLine(); line; line = Sys_ReadConsoleLine()) Cbuf_AddText(line);
}

// The rest of the frame, below its abort point.
static void Host_FrameSteps(float time) {
  // This refers to the profile record, so the end of the last printout survives to the next frame.
  // The "server" figure spans from then to the start of drawing.
  double& time3 = host_profile.sound_end;

  // Advances the sequence once per pass of the program's loop, whether or not the
  // pass runs a frame; the value is not used.
  std::rand();
  // Too early for a frame: events are not pumped and nothing else runs.
  if (!Host_UpdateFrameTime(time)) return;

  Sys_PumpEvents();
  Input_PollDevices();
  Cbuf_ExecuteBuffered();
  NET_RunPolls();
  // With a local server, the client sends before the server frame, so the server sees this frame's
  // commands. Without one, it sends after the console input is queued.
  if (sv.active) CL_WriteToServer();
  Host_ReadConsoleInput();
  if (sv.active) Host_RunServerFrame();
  if (!sv.active) CL_WriteToServer();
  host_globals.host_time += host_globals.frame_time;
  if (cl_session.state == CONNECTION_CONNECTED) CL_ReadFromServer();

  double time1 = 0;
  if (host_speeds.value) time1 = static_cast<double>(Sys_ReadClock());
  SCR_RedrawScreen();
  double time2 = 0;
  if (host_speeds.value) time2 = static_cast<double>(Sys_ReadClock());

  if (cl_session.signon == CLIENT_SIGNONS) {
    Sound_Update(r_view.origin, view_forward, view_right, view_up);
    CL_DecayDynamicLights();
  } else {
    const vector3 zero{0, 0, 0};
    Sound_Update(zero, zero, zero, zero);
  }
  CDAudio_Update();

  if (host_speeds.value) {
    const double now = static_cast<double>(Sys_ReadClock());
    // Clock differences multiplied by 1000 and printed as whole milliseconds.
    const int server = static_cast<int>((time1 - time3) * 1000);
    const int graphics = static_cast<int>((time2 - time1) * 1000);
    const int sound = static_cast<int>((now - time2) * 1000);
    time3 = now;
    Con_PrintFormatted("%3i tot %3i server %3i gfx %3i snd\n", server + graphics + sound, server, graphics,
                       sound);
  }

  host_globals.frame_count++;
}

void Host_RunFrame(float time) {
  // Host_ErrorV and Host_EndGame return here through longjmp with the value 1.
  if (setjmp(host_globals.abort_jump)) {
    // A failure call abandoned the frame.
    host_globals.abort_ready = 0;
    return;
  }
  // Set only while the steps run. A failure call at any other time finds it 0 and is fatal.
  host_globals.abort_ready = 1;
  Host_FrameSteps(time);
  host_globals.abort_ready = 0;
}

void Host_ProfiledFrame(float time) {
  double& total = host_profile.total;
  int& count = host_profile.count;

  if (!serverprofile.value) {
    Host_RunFrame(time);
    return;
  }

  const double start = static_cast<double>(Sys_ReadClock());
  Host_RunFrame(time);
  total += static_cast<double>(Sys_ReadClock()) - start;
  // The average is printed once every HOST_PROFILE_FRAMES frames, then both totals restart.
  if (++count < HOST_PROFILE_FRAMES) return;

  Con_PrintFormatted("serverprofile: %2i clients %2i msec\n", Host_ActiveClientCount(),
                     static_cast<int>(total * 1000 / count));
  total = 0;
  count = 0;
}

// ---------------------------------------------------------------------------
// Failures

void Host_ErrorV(const char* format, va_list args) {
  // The guard is cleared only on the path that returns to the frame, so a failure while handling a
  // failure is fatal.
  if (host_globals.error_guard) Sys_Error("Host_Error: recursively entered");
  host_globals.error_guard = 1;

  SCR_EndLoadingScreen();
  char text[HOST_TEXT_SIZE];
  std::vsnprintf(text, sizeof(text), format, args);
  Con_PrintFormatted("Host_Error: %s\n", text);

  // The local server is shut down before deciding whether the failure is fatal.
  Host_ShutdownServer(0);
  // Fatal on a dedicated server, and outside a frame, where there is no point to
  // return to (during start-up, before the first frame).
  if (!NET_HaveClient() || !host_globals.abort_ready) Sys_Error("Host_Error: %s\n", text);

  CL_DisconnectFromServer();
  cl_session.demo_number = -1;
  // The guard is cleared before jumping, because the frame is abandoned and the next failure must
  // be handled afresh.
  host_globals.error_guard = 0;
  std::longjmp(host_globals.abort_jump, 1);
}

void Host_EndGame(const char* format, ...) {
  char text[HOST_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Con_DeveloperPrint("Host_EndGame: %s\n", text);

  Host_ShutdownServer(0);
  // As with Host_ErrorV, this is fatal without a client or outside a frame. There is no recursion
  // guard here.
  if (!NET_HaveClient() || !host_globals.abort_ready) Sys_Error("Host_EndGame: %s\n", text);

  CL_PlayNextDemoOrDisconnect();
  std::longjmp(host_globals.abort_jump, 1);
}

void Host_ShutdownServer(int crash) {
  if (!sv.active) {
    // A level that failed to start may have left the clients of the last one.
    Host_DropClientsOfMissingLevel();
    return;
  }
  // Cleared first, so the disconnect and drops below see no running server.
  sv.active = 0;
  if (cl_session.state == CONNECTION_CONNECTED) CL_DisconnectFromServer();

  // Let every client's queued reliable data out, for at most 3 seconds.
  const double start = static_cast<double>(Sys_ReadClock());
  int pending;
  do {
    // Each pass counts the clients that still could not send. The loop ends when a pass sends
    // everything, or once 3 seconds have passed.
    pending = 0;
    for (int i = 0; i < svs.max_clients; ++i) {
      server_client* client = svs.clients + i;
      if (!client->active || !client->message.length) continue;
      // A client whose end has closed (the local client has just gone) takes nothing.
      if (NET_PeerClosed(client->connection)) continue;
      if (NET_CanSend(client->connection)) {
        NET_SendMessage(client->connection, &client->message);
        SZ_Clear(&client->message);
      } else {
        NET_GetMessage(client->connection);
        ++pending;
      }
    }
  } while (pending && static_cast<double>(Sys_ReadClock()) - start <= 3.0);

  // A four-byte message on the stack is enough for the one disconnect byte.
  byte data[4];
  sizebuf message{};
  message.data = data;
  message.capacity = sizeof(data);
  MSG_WriteByte(&message, svc_disconnect);
  const int failed = NET_SendToAll(&message, 5);
  if (failed)
    Con_PrintFormatted("Host_ShutdownServer: NET_SendToAll failed for %u clients\n",
                       static_cast<unsigned>(failed));

  for (int i = 0; i < svs.max_clients; ++i) {
    if (!svs.clients[i].active) continue;
    // Host_DropClient works on the current client, so it is set before each call.
    host_globals.current_client = svs.clients + i;
    Host_DropClient(crash);
  }

  std::memset(&sv, 0, sizeof(sv));
  // Every allocated slot is zeroed, not just the first max_clients.
  if (svs.clients) std::memset(svs.clients, 0, static_cast<size_t>(svs.client_limit) * sizeof(server_client));
}

void Host_ResetLevelMemory() {
  Con_DeveloperPrint("Clearing memory\n");
  D_EmptySurfaceCache();
  Mod_ReleaseAll();
  // A hunk level of 0 means start-up never took its mark, and then the hunk is left as it is.
  if (host_globals.hunk_level) Hunk_FreeToLowMark(host_globals.hunk_level);
  cl_session.signon = 0;
  std::memset(&sv, 0, sizeof(sv));
  std::memset(&cl, 0, sizeof(cl));
}

// ---------------------------------------------------------------------------
// Shutdown

void Host_WriteConfig() {
  // A shutdown before start-up has finished writes no configuration.
  if (!host_globals.initialized) return;

  // The buffer has room for the game directory and the suffix; snprintf cuts anything longer.
  char path[MAX_OSPATH + sizeof("/config.cfg")];
  std::snprintf(path, sizeof(path), "%s/config.cfg", com_gamedir);
  std::FILE* stream = Sys_OpenStream(path, "w");
  if (!stream) {
    Con_PrintFormatted("Couldn't write config.cfg.\n");
    return;
  }
  // Key bindings are written first, then the archived variables.
  Key_WriteBindings(stream);
  Cvar_WriteArchived(stream);
  std::fclose(stream);
}

void Host_Shutdown() {
  // A failure during shutdown that calls back in returns at once.
  if (host_globals.shutting_down) {
    Sys_PrintFormatted("recursive shutdown\n");
    return;
  }
  host_globals.shutting_down = 1;
  screen_loading_disabled = 1;
  Host_WriteConfig();
  CDAudio_Shutdown();
  NET_ShutdownAll();
  Sound_Shutdown();
  Input_Shutdown();
  // The display is shut down only when there is a client, matching start-up.
  if (NET_HaveClient()) VID_Shutdown();
}
