// The host's side of the local server: prints and command text queued for the
// current client or for all, dropping a client, the announcement of a changed
// server variable and the server frame.
#include "host/host_server.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/client_main.h"
#include "core/cvar.h"
#include "core/keys.h"
#include "core/msg.h"
#include "host/host.h"
#include "net/net.h"
#include "platform/ps2/sys.h"
#include "server/edict.h"
#include "server/exec.h"
#include "server/physics.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/server_input.h"

static void Host_FormatV(char* text, int size, const char* format, va_list args) {
  std::vsnprintf(text, static_cast<size_t>(size), format, args);
}

// Queues a message that carries one string (a print, command text) for a client.
static void Host_QueueText(server_client* client, int command, const char* text) {
  MSG_WriteByte(&client->message, command);
  MSG_WriteString(&client->message, text);
}

void Host_ClientPrint(const char* format, ...) {
  char text[HOST_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  Host_FormatV(text, sizeof(text), format, args);
  va_end(args);
  Host_QueueText(host_globals.current_client, svc_print, text);
}

void Host_BroadcastPrint(const char* format, ...) {
  char text[HOST_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  Host_FormatV(text, sizeof(text), format, args);
  va_end(args);
  for (int i = 0; i < svs.max_clients; ++i) {
    server_client* client = svs.clients + i;
    if (client->active && client->spawned) Host_QueueText(client, svc_print, text);
  }
}

void Host_ClientStuffText(const char* format, ...) {
  char text[HOST_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  Host_FormatV(text, sizeof(text), format, args);
  va_end(args);
  Host_QueueText(host_globals.current_client, svc_stufftext, text);
}

void Host_DropClient(int crash) {
  server_client* client = host_globals.current_client;
  if (!crash) {
    if (NET_CanSend(client->connection)) {
      MSG_WriteByte(&client->message, svc_disconnect);
      NET_SendMessage(client->connection, &client->message);
    }
    if (client->edict && client->spawned) {
      const prog_entity saved_self = pr.global_struct->self;
      pr.global_struct->self = EDICT_TO_PROG(client->edict);
      PR_ExecuteProgram(pr.global_struct->client_disconnect);
      pr.global_struct->self = saved_self;
    }
    Sys_PrintFormatted("Client %s removed\n", client->name);
  }

  NET_CloseKSocket(client->connection);
  client->connection = nullptr;
  client->name[0] = 0;
  client->old_frags = -999999;
  client->active = 0;
  net_state.active_connections--;

  const int number = SV_ClientNumber(client);
  for (int i = 0; i < svs.max_clients; ++i) {
    server_client* other = svs.clients + i;
    if (!other->active) continue;
    MSG_WriteByte(&other->message, svc_updatename);
    MSG_WriteByte(&other->message, number);
    MSG_WriteString(&other->message, "");
    MSG_WriteByte(&other->message, svc_updatefrags);
    MSG_WriteByte(&other->message, number);
    MSG_WriteShort(&other->message, 0);
    MSG_WriteByte(&other->message, svc_updatecolors);
    MSG_WriteByte(&other->message, number);
    MSG_WriteByte(&other->message, 0);
  }
}

void Host_DropClientsOfMissingLevel() {
  if (!Host_ActiveClientCount()) return;
  // The local client first: its end of the loopback goes, so nothing waits on it.
  if (cl_session.state == CONNECTION_CONNECTED) CL_DisconnectFromServer();
  for (int i = 0; i < svs.max_clients; ++i) {
    server_client* client = svs.clients + i;
    if (!client->active) continue;
    // What was queued belongs to the old level, and the game's disconnect
    // function has no level to run in.
    SZ_Clear(&client->message);
    client->spawned = 0;
    host_globals.current_client = client;
    Host_DropClient(0);
  }
}

void Host_AnnounceServerVariable(const console_variable* variable) {
  if (!sv.active) return;
  Host_BroadcastPrint("\"%s\" changed to \"%s\"\n", variable->name, variable->text);
}

int Host_ActiveClientCount() {
  if (!svs.clients) return 0;
  int count = 0;
  for (int i = 0; i < svs.max_clients; ++i)
    if (svs.clients[i].active) ++count;
  return count;
}

void Host_RunServerFrame() {
  pr.global_struct->frame_time = static_cast<float>(host_globals.frame_time);
  SV_ClearDatagram();
  Host_CheckForNewClients();
  SV_RunClients();
  // A single-player game stands still while the console or a menu has the keys.
  if (!sv.paused && (svs.max_clients > 1 || key_dest == key_game)) SV_Physics();
  SV_SendClientMessages();
}
