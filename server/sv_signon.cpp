// The sign-on steps a connecting client asks for by command: "prespawn" (the
// level's signon buffer), "spawn" (the player enters the game and the client gets
// the whole shared state) and "begin" (datagrams from now on); the host's commands
// of those names run them for the client that sent them.
#include <cstring>

#include "core/console.h"
#include "core/msg.h"
#include "host/host.h"
#include "net/net.h"
#include "platform/ps2/sys.h"
#include "server/edict.h"
#include "server/exec.h"
#include "server/progs.h"
#include "server/server.h"

void SV_PreSpawn(server_client* client) {
  if (client->spawned) {
    Con_PrintFormatted("prespawn not valid -- allready spawned\n");
    return;
  }
  // The signon buffer is sized so that it and the step fit an empty message.
  SZ_AppendBytes(&client->message, sv.signon.data, sv.signon.length);
  MSG_WriteByte(&client->message, svc_signonnum);
  MSG_WriteByte(&client->message, 2);
  client->send_signon = 1;
}

void SV_Spawn(server_client* client) {
  if (client->spawned) {
    Con_PrintFormatted("Spawn not valid -- allready spawned\n");
    return;
  }
  edict* player = client->edict;
  program_globals* g = pr.global_struct;
  if (sv.loading_game) {
    sv.paused = 0;
  } else {
    std::memset(&player->v, 0, static_cast<size_t>(pr.edict_size - EDICT_HEADER_SIZE));
    player->v.colormap = static_cast<float>(NUM_FOR_EDICT(player));
    player->v.team = static_cast<float>((client->colours & 15) + 1);
    player->v.net_name = PR_SetString(client->name);
    std::memcpy(g->spawn_parms, client->spawn_parms, sizeof(g->spawn_parms));
    g->time = static_cast<float>(sv.time);
    g->self = EDICT_TO_PROG(player);
    PR_ExecuteProgram(g->client_connect);
    if (client->connection &&
        static_cast<double>(Sys_ReadClock()) - client->connection->opened_time <= sv.time)
      Sys_PrintFormatted("%s entered the game\n", client->name);
    PR_ExecuteProgram(g->put_client_in_server);
  }

  sizebuf* m = &client->message;
  SZ_Clear(m);
  MSG_WriteByte(m, svc_time);
  MSG_WriteFloat(m, static_cast<float>(sv.time));
  for (int i = 0; i < svs.max_clients; ++i) {
    const server_client* other = svs.clients + i;
    MSG_WriteByte(m, svc_updatename);
    MSG_WriteByte(m, i);
    MSG_WriteString(m, other->name);
    MSG_WriteByte(m, svc_updatefrags);
    MSG_WriteByte(m, i);
    MSG_WriteShort(m, other->old_frags);
    MSG_WriteByte(m, svc_updatecolors);
    MSG_WriteByte(m, i);
    MSG_WriteByte(m, other->colours);
  }
  for (int i = 0; i < MAX_LIGHTSTYLES; ++i) {
    MSG_WriteByte(m, svc_lightstyle);
    MSG_WriteByte(m, i);
    MSG_WriteString(m, sv.light_styles[i]);
  }
  const float stats[4] = {g->total_secrets, g->total_monsters, g->found_secrets, g->killed_monsters};
  for (int i = 0; i < 4; ++i) {
    MSG_WriteByte(m, svc_updatestat);
    MSG_WriteByte(m, STAT_TOTALSECRETS + i);
    MSG_WriteLong(m, SaturateToInt(stats[i]));
  }
  const edict* view = EDICT_NUM(SV_ClientNumber(client) + 1);
  MSG_WriteByte(m, svc_setangle);
  MSG_WriteAngle(m, view->v.angles.x);
  MSG_WriteAngle(m, view->v.angles.y);
  MSG_WriteAngle(m, 0);
  SV_WriteClientData(player, m);
  MSG_WriteByte(m, svc_signonnum);
  MSG_WriteByte(m, 3);
  client->send_signon = 1;
}

void SV_Begin(server_client* client) { client->spawned = 1; }
