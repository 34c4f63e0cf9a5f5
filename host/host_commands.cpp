// The host's console commands. A command runs locally (typed, scripted or queued
// by the engine) or on the server for the host's current client, which sent it as
// command text. Player commands typed locally are relayed to the server, which
// runs them for the sending client; cheats are refused there in deathmatch.
#include "host/host_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/client_main.h"
#include "client/demo.h"
#include "client/menu_help.h"
#include "client/screen.h"
#include "core/args.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/keys.h"
#include "core/msg.h"
#include "core/text.h"
#include "host/host.h"
#include "host/host_server.h"
#include "host/saved_games.h"
#include "net/net.h"
#include "platform/ps2/sys.h"
#include "render/model.h"
#include "render/model_mesh.h"
#include "server/edict.h"
#include "server/exec.h"
#include "server/progs.h"
#include "server/server.h"

namespace {

// Move types and flags the cheats set.
constexpr float MOVE_WALK = 3;
constexpr float MOVE_FLY = 5;
constexpr float MOVE_NOCLIP = 8;
constexpr int FLAG_GODMODE = 64;
constexpr int FLAG_NOTARGET = 128;

// "give": the weapon number above which the expansion's second ammunition counts.
constexpr float GIVE_EXPANSION_WEAPON = 64;

bool FromLocal() { return command_source == COMMAND_FROM_LOCAL; }

server_client* CurrentClient() { return host_globals.current_client; }
edict* CurrentPlayer() { return host_globals.current_client->edict; }

// A command that acts on the player: typed here it goes to the server; true when
// the caller has nothing more to do.
bool RelayedLocally() {
  // Only a locally typed command is relayed; on the server the same command arrives from a client
  // with another source and falls through, so the caller then acts on the current client's player.
  if (!FromLocal()) return false;
  Cmd_RelayToServer();
  return true;
}

// Cheats do nothing for an unprivileged client in deathmatch.
bool CheatRefused() { return pr.global_struct->deathmatch != 0 && !CurrentClient()->privileged; }

// Texts from a peer go back onto the wire, where a byte of 255 ends a string as a
// NUL does: it is replaced so that the rest of the text stays text.
void Host_CleanPeerText(char* text) {
  // Works on unsigned bytes so the comparison with 255 holds where plain char is signed.
  for (unsigned char* c = reinterpret_cast<unsigned char*>(text); *c; ++c)
    if (*c == 255) *c = '?';
}

// The whole argument text into out (size bytes); with a leading double quote the
// first and the last characters are dropped.
void Host_QuotedArguments(char* out, int size) {
  // A null argument text is treated as empty; copying at most size - 1 characters and writing the
  // terminator keeps the result inside the buffer.
  COM_CopyStringBounded(out, Cmd_ArgsText() ? Cmd_ArgsText() : "", size - 1);
  out[size - 1] = 0;
  // Example: the text "hi" in double quotes has length 4; the move shifts all 4 bytes, the
  // terminator included, one place left, leaving hi and a trailing quote, and out[2] = 0 drops
  // that quote. A lone quote (length 1) becomes empty.
  if (out[0] == '"') {
    const int length = COM_StringLength(out);
    std::memmove(out, out + 1, static_cast<size_t>(length));
    if (length >= 2) out[length - 2] = 0;
  }
}

// Appends the message to the line, cut so that the line with a newline holds at
// most HOST_CHAT_LINE_MAX characters, then the newline.
void Host_AppendChatText(char (&line)[HOST_CHAT_LINE_MAX + 1], char* message) {
  // The line is left room for one newline. Example: with a 10-character prefix the message is cut
  // to HOST_CHAT_LINE_MAX - 11 characters, and prefix, message and newline then fill exactly
  // HOST_CHAT_LINE_MAX.
  const int room = HOST_CHAT_LINE_MAX - 1 - COM_StringLength(line);
  if (room < 0) {
    // The prefix alone fills the line: it is cut, and no message fits.
    line[HOST_CHAT_LINE_MAX - 1] = 0;
    message[0] = 0;
  } else if (COM_StringLength(message) > room) {
    message[room] = 0;
  }
  COM_AppendString(line, message);
  COM_AppendString(line, "\n");
}

// A level name from an argument, cut to what the server records.
void Host_LevelName(char (&name)[HOST_LEVEL_NAME_MAX + 1], const char* argument) {
  // The explicit terminator covers an argument as long as the limit or longer.
  COM_CopyStringBounded(name, argument, HOST_LEVEL_NAME_MAX);
  name[HOST_LEVEL_NAME_MAX] = 0;
}

// Prints go to the console, or to the client that asked.
using print_function = void (*)(const char* format, ...);
print_function StatusPrinter() {
  // Local callers see the text on their own console; a command run for a client sends it back to
  // that client.
  if (FromLocal()) return Con_PrintFormatted;
  return Host_ClientPrint;
}

}  // namespace

// ---------------------------------------------------------------------------
// Game and connection

void Host_Status_f() {
  // A local status request with no local server asks the remote server instead.
  if (FromLocal() && !sv.active) {
    Cmd_RelayToServer();
    return;
  }
  const print_function print = StatusPrinter();
  print("host:    %s\n", Cvar_GetString("hostname"));
  print("version: %4.2f\n", static_cast<double>(HOST_VERSION));
  print("map:     %s\n", sv.name);
  print("players: %i active (%i max)\n\n", net_state.active_connections, svs.max_clients);
  for (int i = 0; i < svs.max_clients; ++i) {
    const server_client* client = svs.clients + i;
    if (!client->active) continue;
    // Slots without a connection show zero time and an empty address. Example: 3725 seconds gives
    // 62 minutes, then 5 seconds, 1 hour and 2 minutes, printed as 1:02:05.
    int seconds = client->connection ? SaturateToInt(net_state.time - client->connection->opened_time) : 0;
    int minutes = seconds / 60;
    int hours = 0;
    if (minutes) {
      seconds -= minutes * 60;
      hours = minutes / 60;
      if (hours) minutes -= hours * 60;
    }
    // Slots are numbered from 1 here, the same numbering "kick #" expects.
    print("#%-2u %-16.16s  %3i  %2i:%02i:%02i\n", static_cast<unsigned>(i + 1), client->name,
          SaturateToInt(client->edict->v.frags), hours, minutes, seconds);
    print("   %s\n", client->connection ? client->connection->address_text : "");
  }
}

void Host_Quit_f() {
  // Outside the console, with a client, the player confirms first.
  if (key_dest != key_console && cl_session.state != CONNECTION_DEDICATED) {
    Menu_Quit_f();
    return;
  }
  Host_Quit();
}

void Host_Quit() {
  // The client leaves first, then the server stops with 0, so every client still gets its farewell
  // before the system resets.
  CL_DisconnectFromServer();
  Host_ShutdownServer(0);
  Sys_ResetAndExit();
}

void Host_Map_f() {
  // Only the local console may change the map this way; a client sending "map" is ignored.
  if (!FromLocal()) return;

  // Setting the demo number to -1 keeps the attract loop from resuming after this map starts.
  cl_session.demo_number = -1;
  CL_DisconnectFromServer();
  Host_ShutdownServer(0);

  key_dest = key_game;
  SCR_BeginLoadingScreen();

  // Server flags are cleared so that a new game does not inherit them from the last one.
  svs.server_flags = 0;
  char name[HOST_LEVEL_NAME_MAX + 1];
  Host_LevelName(name, Cmd_Argument(1));
  // The words after the level name become the spawn-parameter text; they are
  // taken now, before another line is tokenized.
  char parameters[SPAWN_PARAMETERS_LENGTH];
  parameters[0] = 0;
  // Example: "map e1m1 skill 2" leaves the parameter text "skill 2 ", each word followed by a
  // space, bounded by what remains of the buffer.
  for (int i = 2; i < Cmd_ArgCount(); ++i) {
    const int used = COM_StringLength(parameters);
    std::snprintf(parameters + used, sizeof(parameters) - static_cast<size_t>(used), "%s ", Cmd_Argument(i));
  }

  SpawnServer(name);
  // A level that failed to spawn leaves no server, and then no local connection is attempted.
  if (!sv.active) return;
  if (cl_session.state != CONNECTION_DEDICATED) {
    COM_CopyString(cl_session.spawn_parameters, parameters);
    Cmd_ExecuteLine("connect local", COMMAND_FROM_LOCAL);
  }
}

void Host_Restart_f() {
  // Only a running local server can restart, and not while a demo plays.
  if (cl_session.demo_playback || !sv.active) return;
  if (!FromLocal()) return;
  char name[HOST_LEVEL_NAME_MAX + 1];
  // The name is copied out of sv into a local buffer, so SpawnServer is not handed a pointer into
  // the server state.
  Host_LevelName(name, sv.name);
  // The spawn parameters are not saved: the level starts over as it began.
  SpawnServer(name);
}

void Host_Changelevel_f() {
  // Exactly one argument is accepted; otherwise the usage line is printed.
  if (Cmd_ArgCount() != 2) {
    Con_PrintFormatted("changelevel <levelname> : continue game on a new level\n");
    return;
  }
  if (!sv.active || cl_session.demo_playback) {
    Con_PrintFormatted("Only the server may changelevel\n");
    return;
  }
  char name[HOST_LEVEL_NAME_MAX + 1];
  Host_LevelName(name, Cmd_Argument(1));
  // Unlike a restart, the players' spawn parameters are saved first so that they carry over into
  // the new level.
  SV_SaveSpawnParms();
  SpawnServer(name);
}

void Host_Connect_f() {
  cl_session.demo_number = -1;
  char name[HOST_LEVEL_NAME_MAX + 1];
  Host_LevelName(name, Cmd_Argument(1));
  // A playing demo is stopped and its connection dropped before the new connection is made.
  if (cl_session.demo_playback) {
    CL_StopDemoPlayback();
    CL_DisconnectFromServer();
  }
  CL_EstablishConnection(name);
  // Shares the reconnect step: the loading screen and a sign-on count of 0.
  Host_Reconnect_f();
}

void Host_Reconnect_f() {
  SCR_BeginLoadingScreen();
  cl_session.signon = 0;
}

// ---------------------------------------------------------------------------
// Player settings

void Host_Name_f() {
  if (Cmd_ArgCount() == 1) {
    Con_PrintFormatted("\"name\" is \"%s\"\n", Cvar_GetString("_cl_name"));
    return;
  }
  char name[HOST_PLAYER_NAME_MAX + 1];
  // With exactly one argument that word is the name; with more, the whole argument text is used,
  // so unquoted names with spaces keep them.
  COM_CopyStringBounded(name, Cmd_ArgCount() == 2 ? Cmd_Argument(1) : Cmd_ArgsText(), HOST_PLAYER_NAME_MAX);
  name[HOST_PLAYER_NAME_MAX] = 0;

  if (FromLocal()) {
    // The compare returns 0 for equal strings, so an unchanged name is neither stored nor relayed.
    if (!COM_CompareString(Cvar_GetString("_cl_name"), name)) return;
    Cvar_Set("_cl_name", name);
    // The new name is relayed only while connected; otherwise it is just stored for the next
    // connection.
    if (cl_session.state == CONNECTION_CONNECTED) Cmd_RelayToServer();
    return;
  }

  server_client* client = CurrentClient();
  Host_CleanPeerText(name);
  // The rename is announced only for a client that already had a real name different from the new
  // one.
  if (client->name[0] && COM_CompareString(client->name, "unconnected") &&
      COM_CompareString(client->name, name))
    Con_PrintFormatted("%s renamed to %s\n", client->name, name);
  COM_CopyString(client->name, name);
  client->edict->v.net_name = PR_SetString(client->name);

  // Every client learns the new name through the reliable datagram, keyed by the client's number.
  MSG_WriteByte(&sv.reliable_datagram, svc_updatename);
  MSG_WriteByte(&sv.reliable_datagram, SV_ClientNumber(client));
  MSG_WriteString(&sv.reliable_datagram, client->name);
}

void Host_Version_f() {
  Con_PrintFormatted("Version %4.2f\n", static_cast<double>(HOST_VERSION));
  // The build's compile time and date come from the preprocessor.
  Con_PrintFormatted("Exe: %s %s\n", __TIME__, __DATE__);
}

void Host_Color_f() {
  if (Cmd_ArgCount() == 1) {
    const int colours = SaturateToInt(static_cast<double>(Cvar_GetValue("_cl_color")));
    // The stored value packs top in the high four bits and bottom in the low four.
    Con_PrintFormatted("\"color\" is \"%i %i\"\n", colours >> 4, colours & 15);
    Con_PrintFormatted("color <0-13> [0-13]\n");
    return;
  }
  int top = COM_ParseInt(Cmd_Argument(1));
  int bottom = Cmd_ArgCount() == 2 ? top : COM_ParseInt(Cmd_Argument(2));
  // Each colour is masked to 0..15 and then capped at 13. Example: "color 15 3" gives top 13 and
  // bottom 3, packed as 13 * 16 + 3 = 211.
  top &= 15;
  if (top > 13) top = 13;
  bottom &= 15;
  if (bottom > 13) bottom = 13;
  const int colours = top * 16 + bottom;

  if (FromLocal()) {
    Cvar_SetFloat("_cl_color", static_cast<float>(colours));
    if (cl_session.state == CONNECTION_CONNECTED) Cmd_RelayToServer();
    return;
  }

  server_client* client = CurrentClient();
  client->colours = colours;
  // The team is bottom + 1, so it runs from 1 to 14 and is never 0.
  client->edict->v.team = static_cast<float>(bottom + 1);
  MSG_WriteByte(&sv.reliable_datagram, svc_updatecolors);
  MSG_WriteByte(&sv.reliable_datagram, SV_ClientNumber(client));
  MSG_WriteByte(&sv.reliable_datagram, colours);
}

// ---------------------------------------------------------------------------
// Cheats

// Toggles a flag bit of the player entity and reports the new state.
static void Host_ToggleFlag(int bit, const char* on, const char* off) {
  if (RelayedLocally() || CheatRefused()) return;
  edict* player = CurrentPlayer();
  // The exclusive or flips only this bit. Example: flags 64 with bit 64 gives 0, and "OFF" is
  // printed.
  const int flags = SaturateToInt(player->v.flags) ^ bit;
  player->v.flags = static_cast<float>(flags);
  Host_ClientPrint("%s", (flags & bit) ? on : off);
}

void Host_God_f() { Host_ToggleFlag(FLAG_GODMODE, "godmode ON\n", "godmode OFF\n"); }

void Host_Notarget_f() { Host_ToggleFlag(FLAG_NOTARGET, "notarget ON\n", "notarget OFF\n"); }

void Host_Noclip_f() {
  if (RelayedLocally() || CheatRefused()) return;
  edict* player = CurrentPlayer();
  if (player->v.move_type != MOVE_NOCLIP) {
    // The host-wide noclip flag follows the player's move type and changes how the stick and view
    // behave.
    host_globals.noclip = 1;
    player->v.move_type = MOVE_NOCLIP;
    Host_ClientPrint("noclip ON\n");
  } else {
    host_globals.noclip = 0;
    // Turning noclip off always returns to walking, whatever the move type was before.
    player->v.move_type = MOVE_WALK;
    Host_ClientPrint("noclip OFF\n");
  }
}

void Host_Fly_f() {
  if (RelayedLocally() || CheatRefused()) return;
  edict* player = CurrentPlayer();
  if (player->v.move_type != MOVE_FLY) {
    player->v.move_type = MOVE_FLY;
    Host_ClientPrint("flymode ON\n");
  } else {
    // Leaving fly mode likewise always returns to walking.
    player->v.move_type = MOVE_WALK;
    Host_ClientPrint("flymode OFF\n");
  }
}

// Sets a named optional field when the program has it; false when it has not.
static bool Host_SetNamedField(edict* player, const char* name, float value) {
  program_value* field = ED_FieldValueByName(player, name);
  if (!field) return false;
  field->number = value;
  return true;
}

// "give" with the first expansion: ammunition with its alternative field.
static void Host_GiveExpansionAmmo(edict* player, char kind, float amount) {
  // The weapon number decides which of each pair of ammunition fields the base field mirrors.
  const bool high = player->v.weapon > GIVE_EXPANSION_WEAPON;
  switch (kind) {
    case 's':
      Host_SetNamedField(player, "ammo_shells1", amount);
      // Shells have a single kind, so the base field is set whether or not the named field exists.
      player->v.ammo_shells = amount;
      break;
    case 'n':
      // The base field follows the named one only when the program has that field and the held
      // weapon is in the matching group.
      if (Host_SetNamedField(player, "ammo_nails1", amount) && !high) player->v.ammo_nails = amount;
      break;
    case 'l':
      if (Host_SetNamedField(player, "ammo_lava_nails", amount) && high) player->v.ammo_nails = amount;
      break;
    case 'r':
      if (Host_SetNamedField(player, "ammo_rockets1", amount) && !high) player->v.ammo_rockets = amount;
      break;
    case 'm':
      if (Host_SetNamedField(player, "ammo_multi_rockets", amount) && high) player->v.ammo_rockets = amount;
      break;
    case 'c':
      if (Host_SetNamedField(player, "ammo_cells1", amount) && !high) player->v.ammo_cells = amount;
      break;
    case 'p':
      if (Host_SetNamedField(player, "ammo_plasma", amount) && high) player->v.ammo_cells = amount;
      break;
    default: break;
  }
}

void Host_Give_f() {
  if (RelayedLocally() || CheatRefused()) return;
  edict* player = CurrentPlayer();
  const char* what = Cmd_Argument(1);
  // An amount that does not parse is read as whatever COM_ParseInt returns; the item branch below
  // ignores it.
  const int amount = COM_ParseInt(Cmd_Argument(2));
  const float value = static_cast<float>(amount);
  const char kind = what[0];

  // A digit gives an item bit and no amount. Without the second expansion, '2' to '9' set 1 <<
  // (digit - 2), so "give 4" sets bit 4; '0' and '1' set nothing.
  if (kind >= '0' && kind <= '9') {
    int bit = 0;
    if (com_sorbelin) {
      if (kind == '6')
        bit = what[1] == 'a' ? 65536 : 16;
      else if (kind == '9')
        bit = 8388608;
      else if (kind == '0')
        bit = 128;
      else if (kind >= '2')
        bit = 1 << (kind - '2');
    } else if (kind >= '2') {
      bit = 1 << (kind - '2');
    }
    player->v.items = static_cast<float>(SaturateToInt(player->v.items) | bit);
    return;
  }
  if (kind == 'h') {
    player->v.health = value;
    return;
  }
  // With the first expansion every other letter goes through its paired ammunition fields.
  if (com_vandu) {
    Host_GiveExpansionAmmo(player, kind, value);
    return;
  }
  switch (kind) {
    case 's': player->v.ammo_shells = value; break;
    case 'n': player->v.ammo_nails = value; break;
    case 'r': player->v.ammo_rockets = value; break;
    case 'c': player->v.ammo_cells = value; break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Talk

static void Host_SayCommon(bool team) {
  bool from_server = false;
  if (FromLocal()) {
    // A player's own console relays chat; only the dedicated server console speaks as the host,
    // and never to a team.
    if (cl_session.state != CONNECTION_DEDICATED) {
      Cmd_RelayToServer();
      return;
    }
    from_server = true;
    team = false;
  }
  if (Cmd_ArgCount() < 2) return;

  char message[HOST_TEXT_SIZE];
  Host_QuotedArguments(message, sizeof(message));
  Host_CleanPeerText(message);

  // The sender is null only for the server console, and then teams is false, so the team test
  // below never reads through a null sender.
  server_client* sender = from_server ? nullptr : CurrentClient();
  char line[HOST_CHAT_LINE_MAX + 1];
  if (sender)
    std::snprintf(line, sizeof(line), "%c%s: ", 1, sender->name);
  else
    std::snprintf(line, sizeof(line), "%c<%s> ", 1, Cvar_GetString("hostname"));
  Host_AppendChatText(line, message);

  const bool teams = team && Cvar_GetValue("teamplay") != 0;
  // Host_ClientPrint writes to the current client, which is pointed at each recipient in turn and
  // restored afterwards.
  server_client* saved = host_globals.current_client;
  for (int i = 0; i < svs.max_clients; ++i) {
    server_client* client = svs.clients + i;
    if (!client->active || !client->spawned) continue;
    if (teams && client->edict->v.team != sender->edict->v.team) continue;
    host_globals.current_client = client;
    Host_ClientPrint("%s", line);
  }
  host_globals.current_client = saved;
  // The leading byte 1 is sent to clients but skipped in the system output.
  Sys_PrintFormatted("%s", line + 1);
}

void Host_Say_f() { Host_SayCommon(false); }

void Host_SayTeam_f() { Host_SayCommon(true); }

void Host_Tell_f() {
  if (RelayedLocally()) return;
  // Needs a target name and at least one word after it; the message is taken from the whole
  // argument text.
  if (Cmd_ArgCount() < 3) return;

  server_client* sender = CurrentClient();
  char message[HOST_TEXT_SIZE];
  Host_QuotedArguments(message, sizeof(message));
  Host_CleanPeerText(message);
  char line[HOST_CHAT_LINE_MAX + 1];
  std::snprintf(line, sizeof(line), "%s: ", sender->name);
  Host_AppendChatText(line, message);

  for (int i = 0; i < svs.max_clients; ++i) {
    server_client* client = svs.clients + i;
    if (!client->active || !client->spawned) continue;
    // The name match ignores case, and only the first matching client gets the message.
    if (COM_CompareStringNoCase(client->name, Cmd_Argument(1))) continue;
    host_globals.current_client = client;
    Host_ClientPrint("%s", line);
    break;
  }
  // The current client is put back to the sender, who ran this command.
  host_globals.current_client = sender;
}

// ---------------------------------------------------------------------------
// The game

void Host_Kill_f() {
  if (RelayedLocally()) return;
  edict* player = CurrentPlayer();
  // A dead player cannot suicide; the kill routine runs only for a living one.
  if (player->v.health <= 0) {
    Host_ClientPrint("Can't suicide -- allready dead!\n");
    return;
  }
  // The program's time and self globals are set first, so the kill routine sees the current server
  // time and acts on this player.
  pr.global_struct->time = static_cast<float>(sv.time);
  pr.global_struct->self = EDICT_TO_PROG(player);
  PR_ExecuteProgram(pr.global_struct->client_kill);
}

void Host_Pause_f() {
  if (RelayedLocally()) return;
  // A "pausable" value of 0 refuses both pausing and unpausing.
  if (Cvar_GetValue("pausable") == 0) {
    Host_ClientPrint("Pause not allowed.\n");
    return;
  }
  sv.paused = !sv.paused;
  const char* name = PR_GetString(CurrentPlayer()->v.net_name);
  if (sv.paused)
    Host_BroadcastPrint("%s paused the game\n", name);
  else
    Host_BroadcastPrint("%s unpaused the game\n", name);
  // The new pause state reaches every client reliably after the broadcast text.
  MSG_WriteByte(&sv.reliable_datagram, svc_setpause);
  MSG_WriteByte(&sv.reliable_datagram, sv.paused);
}

void Host_PreSpawn_f() {
  // The sign-on steps come only from a client during connection; typed at the console they are
  // refused.
  if (FromLocal()) {
    Con_PrintFormatted("prespawn is not valid from the console\n");
    return;
  }
  SV_PreSpawn(CurrentClient());
}

void Host_Spawn_f() {
  if (FromLocal()) {
    Con_PrintFormatted("spawn is not valid from the console\n");
    return;
  }
  SV_Spawn(CurrentClient());
}

void Host_Begin_f() {
  if (FromLocal()) {
    Con_PrintFormatted("begin is not valid from the console\n");
    return;
  }
  SV_Begin(CurrentClient());
}

void Host_Kick_f() {
  if (FromLocal()) {
    // With no local server a locally typed kick goes to the remote server; a client's kick there
    // obeys the same cheat rule as the cheats.
    if (!sv.active) {
      Cmd_RelayToServer();
      return;
    }
  } else if (CheatRefused()) {
    return;
  }

  server_client* saved = host_globals.current_client;
  server_client* target = nullptr;
  const bool by_number = Cmd_ArgCount() > 2 && !COM_CompareString(Cmd_Argument(1), "#");
  if (by_number) {
    // "kick # 3" parses 3 and takes slot 2; a missing or inactive slot ends the command silently.
    const int slot = SaturateToInt(static_cast<double>(COM_ParseFloat(Cmd_Argument(2))) - 1);
    if (slot < 0 || slot >= svs.max_clients || !svs.clients[slot].active) return;
    target = svs.clients + slot;
  } else {
    for (int i = 0; i < svs.max_clients; ++i) {
      server_client* client = svs.clients + i;
      if (client->active && !COM_CompareStringNoCase(client->name, Cmd_Argument(1))) {
        target = client;
        break;
      }
    }
  }
  if (!target) return;

  const char* who;
  if (FromLocal())
    who = cl_session.state == CONNECTION_DEDICATED ? "Console" : Cvar_GetString("_cl_name");
  else
    who = saved->name;
  // Only clients are stopped from kicking themselves; the local console may kick any slot.
  if (target == saved && !FromLocal()) return;  // a client cannot kick itself

  // The message: the rest of the line after the target (and its number).
  char message[HOST_TEXT_SIZE];
  message[0] = 0;
  if (Cmd_ArgCount() > 2) {
    // The first token (the name or "#") is skipped, and with "#" the number too; leading spaces
    // are removed from the rest.
    const char* rest = COM_ParseToken(Cmd_ArgsText());
    if (by_number && rest) rest = COM_ParseToken(rest);
    if (rest) {
      while (*rest == ' ') ++rest;
      COM_CopyStringBounded(message, rest, sizeof(message) - 1);
      message[sizeof(message) - 1] = 0;
    }
  }

  // The notice is printed to the target before Host_DropClient(0) removes it, then the kicker's
  // slot is restored.
  host_globals.current_client = target;
  if (message[0])
    Host_ClientPrint("Kicked by %s: %s\n", who, message);
  else
    Host_ClientPrint("Kicked by %s\n", who);
  Host_DropClient(0);
  host_globals.current_client = saved;
}

void Host_Ping_f() {
  if (RelayedLocally()) return;
  Host_ClientPrint("Client ping times:\n");
  for (int i = 0; i < svs.max_clients; ++i) {
    const server_client* client = svs.clients + i;
    if (!client->active) continue;
    float total = 0;
    for (float time : client->ping_times) total += time;
    // The average of the NUM_PING_TIMES samples is printed in milliseconds.
    total *= 1.0f / NUM_PING_TIMES;
    Host_ClientPrint("%4i %s\n", SaturateToInt(static_cast<double>(total * 1000)), client->name);
  }
}

// ---------------------------------------------------------------------------
// The attract loop

void Host_Startdemos_f() {
  if (cl_session.state == CONNECTION_DEDICATED) {
    // A dedicated server has no demos; it starts the "start" map when no server runs and ignores
    // the list.
    if (!sv.active) Cbuf_AddText("map start\n");
    return;
  }
  int count = Cmd_ArgCount() - 1;
  // Names beyond MAX_DEMOS are dropped after a warning.
  if (count > MAX_DEMOS) {
    Con_PrintFormatted("Max %i demos in demoloop\n", MAX_DEMOS);
    count = MAX_DEMOS;
  }
  Con_PrintFormatted("%i demo(s) in loop\n", count);
  // Names of an earlier, longer list would otherwise stay in the loop.
  std::memset(cl_session.demo_names, 0, sizeof(cl_session.demo_names));
  for (int i = 1; i <= count; ++i)
    COM_CopyStringBounded(cl_session.demo_names[i - 1], Cmd_Argument(i), DEMO_NAME_LENGTH - 1);

  // Playback starts at once only with no server, no demo already playing and the loop not switched
  // off by -1; otherwise the loop is marked off.
  if (!sv.active && cl_session.demo_number != -1 && !cl_session.demo_playback) {
    cl_session.demo_number = 0;
    CL_PlayNextDemo();
  } else {
    cl_session.demo_number = -1;
  }
}

void Host_Demos_f() {
  if (cl_session.state == CONNECTION_DEDICATED) return;
  // A loop switched off with -1 resumes from number 1.
  if (cl_session.demo_number == -1) cl_session.demo_number = 1;
  CL_Disconnect_f();
  CL_PlayNextDemo();
}

void Host_Stopdemo_f() {
  if (cl_session.state == CONNECTION_DEDICATED) return;
  if (!cl_session.demo_playback) return;
  CL_StopDemoPlayback();
  CL_DisconnectFromServer();
}

// ---------------------------------------------------------------------------
// Model inspection

// The map's "viewthing" entity, or null with a message.
static edict* Host_FindViewthing() {
  for (int i = 0; i < sv.num_edicts; ++i) {
    edict* e = EDICT_NUM(i);
    if (!e->free && !COM_CompareString(PR_GetString(e->v.class_name), "viewthing")) return e;
  }
  Con_PrintFormatted("No viewthing on map\n");
  return nullptr;
}

// The client's model slot of the viewthing; null when its index names none.
static model** Host_ViewthingSlot(const edict* e) {
  const int index = SaturateToInt(e->v.model_index);
  // Indices outside the client's precache table give no slot.
  if (index < 0 || index >= MAX_MODELS) return nullptr;
  return &cl.model_precache[index];
}

// The viewthing's model when it is a mesh, whose frames have names; null otherwise.
static model* Host_ViewthingMesh(const edict* e) {
  model** slot = Host_ViewthingSlot(e);
  // Only a mesh with at least one frame can be stepped; every other case prints one message.
  if (!slot || !*slot || (*slot)->kind != MODEL_MESH || (*slot)->frame_count < 1) {
    Con_PrintFormatted("The viewthing's model has no frames to step through\n");
    return nullptr;
  }
  return *slot;
}

static void Host_PrintFrameName(model* m, int frame) {
  mesh_header* header = static_cast<mesh_header*>(Mod_Extradata(m));
  if (!header) return;
  const mesh_frame_desc* desc = &Mesh_Frames(header)[frame];
  Con_PrintFormatted("frame %i: %.*s\n", frame, MESH_FRAME_NAME_LENGTH, desc->name);
}

void Host_Viewmodel_f() {
  edict* e = Host_FindViewthing();
  if (!e) return;
  const char* name = Cmd_Argument(1);
  model** slot = Host_ViewthingSlot(e);
  // Names the model cache cannot hold are refused like missing files.
  model* m = nullptr;
  // The name must be non-empty and shorter than MODEL_NAME_LENGTH before loading is tried.
  if (slot && name[0] && COM_StringLength(name) < MODEL_NAME_LENGTH) m = Mod_FindAndLoad(name, 0);
  if (!m) {
    Con_PrintFormatted("Can't load %s\n", name);
    return;
  }
  // Frame 0 is reset so that the new model is not shown at a frame it may lack.
  e->v.frame = 0;
  *slot = m;
}

void Host_Viewframe_f() {
  edict* e = Host_FindViewthing();
  if (!e) return;
  model** slot = Host_ViewthingSlot(e);
  if (!slot || !*slot) return;
  int frame = COM_ParseInt(Cmd_Argument(1));
  if (frame < 0) {
    Con_PrintFormatted("Bad frame %i\n", frame);
    return;
  }
  // Too large a frame is clamped to the last one, e.g. 10 on a six-frame model gives 5; the second
  // clamp keeps a model without frames at 0.
  if (frame >= (*slot)->frame_count) frame = (*slot)->frame_count - 1;
  if (frame < 0) frame = 0;
  e->v.frame = static_cast<float>(frame);
}

// Steps the viewthing's frame by delta within the mesh's frames and names it.
static void Host_StepViewframe(int delta) {
  edict* e = Host_FindViewthing();
  if (!e) return;
  model* m = Host_ViewthingMesh(e);
  if (!m) return;
  // Stepping stops at both ends instead of wrapping.
  int frame = SaturateToInt(e->v.frame) + delta;
  if (frame >= m->frame_count) frame = m->frame_count - 1;
  if (frame < 0) frame = 0;
  e->v.frame = static_cast<float>(frame);
  Host_PrintFrameName(m, frame);
}

void Host_Viewnext_f() { Host_StepViewframe(1); }

void Host_Viewprev_f() { Host_StepViewframe(-1); }

// ---------------------------------------------------------------------------

void Host_InitCommands() {
  struct entry {
    const char* name;
    command_function function;
  };
  static constexpr entry commands[] = {
      {"status", Host_Status_f},
      {"quit", Host_Quit_f},
      {"god", Host_God_f},
      {"notarget", Host_Notarget_f},
      {"fly", Host_Fly_f},
      {"map", Host_Map_f},
      {"restart", Host_Restart_f},
      {"changelevel", Host_Changelevel_f},
      {"connect", Host_Connect_f},
      {"reconnect", Host_Reconnect_f},
      {"name", Host_Name_f},
      {"noclip", Host_Noclip_f},
      {"version", Host_Version_f},
      {"say", Host_Say_f},
      {"say_team", Host_SayTeam_f},
      {"tell", Host_Tell_f},
      {"color", Host_Color_f},
      {"kill", Host_Kill_f},
      {"pause", Host_Pause_f},
      {"spawn", Host_Spawn_f},
      {"begin", Host_Begin_f},
      {"prespawn", Host_PreSpawn_f},
      {"kick", Host_Kick_f},
      {"ping", Host_Ping_f},
      {"load", Host_Load_f},
      {"save", Host_Save_f},
      {"give", Host_Give_f},
      {"startdemos", Host_Startdemos_f},
      {"demos", Host_Demos_f},
      {"stopdemo", Host_Stopdemo_f},
      {"viewmodel", Host_Viewmodel_f},
      {"viewframe", Host_Viewframe_f},
      {"viewnext", Host_Viewnext_f},
      {"viewprev", Host_Viewprev_f},
      {"mcache", Mod_CacheList_f},
  };
  // The count check fails the build if an entry is added or removed without updating the expected
  // number.
  static_assert(countof(commands) == 35);
  for (const entry& command : commands) Cmd_AddCommand(command.name, command.function);
}
