// The server's main module: its variables, the start of a level (SpawnServer),
// accepting connections and queuing their server information, model indexes,
// sounds and particles, the reconnect order and the spawn parameters carried
// across a level change.
#include <cstdio>
#include <cstring>

#include "client/screen.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/hunk.h"
#include "core/msg.h"
#include "core/text.h"
#include "host/host.h"
#include "host/host_server.h"
#include "net/net.h"
#include "platform/ps2/sys.h"
#include "render/model.h"
#include "server/ed_parse.h"
#include "server/edict.h"
#include "server/exec.h"
#include "server/physics.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"

console_variable sv_maxvelocity{"sv_maxvelocity", "2000"};
console_variable sv_gravity{"sv_gravity", "800", 0, 1};
console_variable sv_friction{"sv_friction", "4", 0, 1};
// Its console name is "edgefriction", not "sv_edgefriction". SV_UserFriction multiplies
// sv_friction by it at a drop-off, so the defaults give 4 * 2 = 8.
console_variable sv_edgefriction{"edgefriction", "2"};
console_variable sv_stopspeed{"sv_stopspeed", "100"};
console_variable sv_maxspeed{"sv_maxspeed", "320", 0, 1};
console_variable sv_accelerate{"sv_accelerate", "10"};
console_variable sv_idealpitchscale{"sv_idealpitchscale", "0.8"};
console_variable sv_aim{"sv_aim", "0.93"};
console_variable sv_nostep{"sv_nostep", "0"};

// Five bytes hold the longest name, "*255", with its terminator.
char sv_submodel_names[MAX_MODELS][SUBMODEL_NAME_LENGTH];

void SV_Init() {
  Cvar_RegisterVariable(&sv_maxvelocity);
  Cvar_RegisterVariable(&sv_gravity);
  Cvar_RegisterVariable(&sv_friction);
  Cvar_RegisterVariable(&sv_edgefriction);
  Cvar_RegisterVariable(&sv_stopspeed);
  Cvar_RegisterVariable(&sv_maxspeed);
  Cvar_RegisterVariable(&sv_accelerate);
  Cvar_RegisterVariable(&sv_idealpitchscale);
  Cvar_RegisterVariable(&sv_aim);
  Cvar_RegisterVariable(&sv_nostep);
  // For 0 to 255 the unsigned char cast leaves i unchanged, giving "*0" to "*255".
  for (int i = 0; i < MAX_MODELS; ++i)
    std::snprintf(sv_submodel_names[i], SUBMODEL_NAME_LENGTH, "*%u",
                  static_cast<unsigned>(static_cast<unsigned char>(i)));
}

// ---------------------------------------------------------------------------
// Model indexes, sounds, particles

int SV_ModelIndex(const char* name) {
  // A null or empty name maps to index 0, the empty entry SpawnServer puts at the head of the
  // list.
  if (!name || !name[0]) return 0;
  int i = 0;
  // The search stops at the first null entry or at MAX_MODELS. A name not found is fatal, so a
  // model must be precached before an entity uses it.
  for (; i < MAX_MODELS && sv.model_precache[i]; ++i)
    if (!std::strcmp(sv.model_precache[i], name)) return i;
  Sys_Error("SV_ModelIndex: model %s not precached", name);
}

void SV_StartSound(edict* entity, int channel, const char* sample, int volume, float attenuation) {
  // The volume must fit one byte.
  if (volume < 0 || volume > 255) Sys_Error("SV_StartSound: volume = %i", volume);
  if (attenuation < 0 || attenuation > 4)
    Sys_Error("SV_StartSound: attenuation = %f", static_cast<double>(attenuation));
  // The channel must fit the three low bits of the short written below.
  if (channel < 0 || channel > 7) Sys_Error("SV_StartSound: channel = %i", channel);
  // Once the frame's datagram holds more than 1008 bytes (1024 - 16), the sound is dropped rather
  // than written.
  if (sv.datagram.length > DATAGRAM_SOUND_LIMIT) return;

  // The search starts at 1 because index 0 is the empty entry. It stops at the first null entry,
  // and the checks below treat both ways out as not found.
  int sound = 1;
  for (; sound < MAX_SOUNDS && sv.sound_precache[sound]; ++sound)
    if (!std::strcmp(sample, sv.sound_precache[sound])) break;
  if (sound == MAX_SOUNDS || !sv.sound_precache[sound]) {
    Con_PrintFormatted("SV_StartSound: %s not precacheed\n", sample);
    return;
  }

  // Only fields that differ from the defaults are written. With volume 255 and attenuation 1.0 the
  // mask is 0 and neither byte follows.
  int field_mask = 0;
  if (volume != DEFAULT_SOUND_PACKET_VOLUME) field_mask |= SND_VOLUME;
  if (attenuation != DEFAULT_SOUND_PACKET_ATTENUATION) field_mask |= SND_ATTENUATION;
  const int number = NUM_FOR_EDICT(entity);

  MSG_WriteByte(&sv.datagram, svc_sound);
  MSG_WriteByte(&sv.datagram, field_mask);
  if (field_mask & SND_VOLUME) MSG_WriteByte(&sv.datagram, volume);
  // At most 4.0 reaches here: 256 would not fit the byte, so it is held at 255.
  if (field_mask & SND_ATTENUATION) {
    // For example, an attenuation of 1.5 is sent as 96.
    const int byte_value = SaturateToInt(attenuation * 64);
    MSG_WriteByte(&sv.datagram, byte_value > 255 ? 255 : byte_value);
  }
  // For example, entity 10 on channel 2 gives 82. The three channel bits leave 13 bits for the
  // number, enough for any of the 600 edicts.
  MSG_WriteShort(&sv.datagram, (number << 3) | channel);
  MSG_WriteByte(&sv.datagram, sound);
  // The sound comes from the centre of the entity's box. For example, a brush entity at origin 0
  // with mins 64 and maxs 128 plays at 96.
  for (int i = 0; i < 3; ++i)
    MSG_WriteCoordinate(&sv.datagram, static_cast<float>(static_cast<double>(entity->v.origin[i]) +
                                                         0.5 * (static_cast<double>(entity->v.mins[i]) +
                                                                static_cast<double>(entity->v.maxs[i]))));
}

void SV_StartParticle(const vector3& origin, const vector3& direction, int colour, int count) {
  // The same size limit applies as for sounds.
  if (sv.datagram.length > DATAGRAM_SOUND_LIMIT) return;
  MSG_WriteByte(&sv.datagram, svc_particle);
  MSG_WriteCoordinate(&sv.datagram, origin.x);
  MSG_WriteCoordinate(&sv.datagram, origin.y);
  MSG_WriteCoordinate(&sv.datagram, origin.z);
  for (int i = 0; i < 3; ++i) {
    // The direction is sent in sixteenths and held to a signed byte, so a component of 10 becomes
    // 160 and then 127.
    int v = SaturateToInt(direction[i] * 16);
    if (v > 127) v = 127;
    if (v < -128) v = -128;
    MSG_WriteChar(&sv.datagram, v);
  }
  // The count goes out before the colour, the reverse of the argument order.
  MSG_WriteByte(&sv.datagram, count);
  MSG_WriteByte(&sv.datagram, colour);
}

// ---------------------------------------------------------------------------
// Connections

void SV_SendServerinfo(server_client* client) {
  // Everything here is queued on the client's reliable message.
  sizebuf* m = &client->message;
  MSG_WriteByte(m, svc_print);
  char banner[64];
  std::snprintf(banner, sizeof(banner), "%c\nVERSION %4.2f SERVER (%i CRC)", 2,
                static_cast<double>(SERVER_VERSION), static_cast<int>(pr.program_crc));
  MSG_WriteString(m, banner);

  MSG_WriteByte(m, svc_serverinfo);
  MSG_WriteLong(m, PROTOCOL_VERSION);
  MSG_WriteByte(m, svs.max_clients);
  // The game-type byte is 1 only when coop is 0 and deathmatch is non-zero.
  const bool deathmatch = Cvar_GetValue("coop") == 0 && Cvar_GetValue("deathmatch") != 0;
  MSG_WriteByte(m, deathmatch ? 1 : 0);
  // This is the level title, taken from the world edict's message field.
  MSG_WriteString(m, PR_GetString(sv.edicts->v.message));
  // Entry 0 is the empty name and is not sent. Each list ends with a zero byte, read as an empty
  // name.
  for (int i = 1; i < MAX_MODELS && sv.model_precache[i]; ++i) MSG_WriteString(m, sv.model_precache[i]);
  MSG_WriteByte(m, 0);
  for (int i = 1; i < MAX_SOUNDS && sv.sound_precache[i]; ++i) MSG_WriteString(m, sv.sound_precache[i]);
  MSG_WriteByte(m, 0);

  MSG_WriteByte(m, svc_cdtrack);
  // Both bytes carry the world edict's sounds value.
  const int track = SaturateToInt(sv.edicts->v.sounds);
  MSG_WriteByte(m, track);
  MSG_WriteByte(m, track);

  MSG_WriteByte(m, svc_setview);
  // This is the edict number of the client's player, its slot + 1.
  MSG_WriteShort(m, NUM_FOR_EDICT(client->edict));

  MSG_WriteByte(m, svc_signonnum);
  MSG_WriteByte(m, 1);

  // Clearing spawned stops the per-frame datagrams until "begin" arrives again.
  client->send_signon = 1;
  client->spawned = 0;
}

void SV_ConnectClient(int slot) {
  server_client* client = svs.clients + slot;
  Con_DeveloperPrint("Client %s connected\n", client->connection->address_text);

  // The connection and, for a loaded game, the restored spawn parameters are saved first, because
  // the memset wipes the whole record.
  ksocket* connection = client->connection;
  float spawn_parms[NUM_SPAWN_PARMS];
  if (sv.loading_game) std::memcpy(spawn_parms, client->spawn_parms, sizeof(spawn_parms));
  std::memset(client, 0, sizeof(*client));
  client->connection = connection;
  COM_CopyString(client->name, "unconnected");
  client->active = 1;
  client->spawned = 0;
  // Edict 0 is the world, so slot n plays edict n + 1.
  client->edict = EDICT_NUM(slot + 1);
  client->message.data = client->message_buffer;
  client->message.capacity = sizeof(client->message_buffer);
  client->message.allowoverflow = 1;
  client->privileged = 0;

  if (sv.loading_game) {
    std::memcpy(client->spawn_parms, spawn_parms, sizeof(spawn_parms));
  } else {
    // For a new game, the game program's set_new_parms fills the global spawn parameters, which
    // are then copied into the slot.
    PR_ExecuteProgram(pr.global_struct->set_new_parms);
    std::memcpy(client->spawn_parms, pr.global_struct->spawn_parms, sizeof(client->spawn_parms));
  }
  SV_SendServerinfo(client);
}

void Host_CheckForNewClients() {
  for (;;) {
    // Each pending connection takes the lowest inactive slot. Finding no free slot is fatal.
    ksocket* connection = NET_AcceptConnection();
    if (!connection) break;
    int slot = 0;
    for (; slot < svs.max_clients; ++slot)
      if (!svs.clients[slot].active) break;
    if (slot == svs.max_clients) Sys_Error("Host_CheckForNewClients: no free clients");
    svs.clients[slot].connection = connection;
    SV_ConnectClient(slot);
    net_state.active_connections++;
  }
}

// ---------------------------------------------------------------------------
// Level changes

void SV_SaveSpawnParms() {
  // The server flags are copied out of the game globals so that they outlive the level.
  svs.server_flags = SaturateToInt(pr.global_struct->server_flags);
  for (int i = 0; i < svs.max_clients; ++i) {
    server_client* client = svs.clients + i;
    if (!client->active) continue;
    // self must point at the client's edict before set_change_parms runs, because the game program
    // writes that player's parameters into the globals.
    pr.global_struct->self = EDICT_TO_PROG(client->edict);
    PR_ExecuteProgram(pr.global_struct->set_change_parms);
    std::memcpy(client->spawn_parms, pr.global_struct->spawn_parms, sizeof(client->spawn_parms));
  }
}

void SV_SendReconnect() {
  // The 128 bytes hold the code byte and the "reconnect\n" string.
  byte data[128];
  sizebuf message = SZ_OnStorage(data, sizeof(data));
  MSG_WriteChar(&message, svc_stufftext);
  MSG_WriteString(&message, "reconnect\n");
  NET_SendToAll(&message, 5);
  // When NET_HaveClient reports a client, this host also runs the command itself.
  if (NET_HaveClient()) Cmd_ExecuteLine("reconnect\n", COMMAND_FROM_LOCAL);
}

void SV_CreateBaselines() {
  for (int e = 0; e < sv.num_edicts; ++e) {
    edict* entity = EDICT_NUM(e);
    if (entity->free) continue;
    // Edicts 1 to max_clients always get a baseline, even with no model. Any other edict is
    // skipped when its model index is 0.
    if (e > svs.max_clients && entity->v.model_index == 0.0f) continue;

    entity_state& base = entity->baseline;
    base.origin = entity->v.origin;
    base.angles = entity->v.angles;
    base.frame = SaturateToInt(entity->v.frame);
    base.skin = SaturateToInt(entity->v.skin);
    if (e > 0 && e <= svs.max_clients) {
      // A player's colormap is its edict number, and its model is always the player model.
      base.colormap = e;
      base.model_index = SV_ModelIndex("progs/player.mdl");
    } else {
      base.colormap = 0;
      base.model_index = SV_ModelIndex(PR_GetString(entity->v.model));
    }

    // The client reads a baseline in this order: the short edict number, the model, frame,
    // colormap and skin bytes, then a coordinate and an angle for each axis in turn.
    MSG_WriteByte(&sv.signon, svc_spawnbaseline);
    MSG_WriteShort(&sv.signon, e);
    MSG_WriteByte(&sv.signon, base.model_index);
    MSG_WriteByte(&sv.signon, base.frame);
    MSG_WriteByte(&sv.signon, base.colormap);
    MSG_WriteByte(&sv.signon, base.skin);
    for (int i = 0; i < 3; ++i) {
      MSG_WriteCoordinate(&sv.signon, base.origin[i]);
      MSG_WriteAngle(&sv.signon, base.angles[i]);
    }
  }
}

// The buffer is reset to empty, with overflow not allowed, unlike a client's message.
static void SV_AttachBuffer(sizebuf* buffer, byte* data, int capacity) {
  buffer->data = data;
  buffer->capacity = capacity;
  buffer->length = 0;
  buffer->allowoverflow = 0;
  buffer->overflowed = 0;
}

void SpawnServer(const char* map_name) {
  if (!Cvar_GetString("hostname")[0]) Cvar_Set("hostname", "UNNAMED");
  center_time_left = 0;
  Con_DeveloperPrint("SpawnServer: %s\n", map_name);
  svs.change_level_issued = 0;

  // If a level is running, clients are told to reconnect before its state is cleared.
  if (sv.active) SV_SendReconnect();

  if (Cvar_GetValue("coop") != 0) Cvar_SetFloat("deathmatch", 0);
  // After 0.5 is added and the value converted, it is held to 0-3. The variable is rewritten too,
  // so a skill of 7 becomes 3.
  int skill = SaturateToInt(static_cast<double>(Cvar_GetValue("skill")) + 0.5);
  if (skill < 0) skill = 0;
  if (skill > 3) skill = 3;
  current_skill = skill;
  Cvar_SetFloat("skill", static_cast<float>(skill));

  // The map name may live in the memory about to be released.
  char name[sizeof(sv.name)];
  COM_CopyStringBounded(name, map_name, sizeof(name));
  // The name was copied first because this reset may release its memory. The memset then clears
  // the whole running level.
  Host_ResetLevelMemory();
  std::memset(&sv, 0, sizeof(sv));
  COM_CopyString(sv.name, name);

  // The programs load before the edicts are allocated, since edict_size comes from them.
  PR_LoadProgs();

  sv.max_edicts = MAX_EDICTS;
  sv.edicts = static_cast<edict*>(Hunk_Alloc(sv.max_edicts * pr.edict_size, "edicts"));

  SV_AttachBuffer(&sv.datagram, sv.datagram_buffer, sizeof(sv.datagram_buffer));
  SV_AttachBuffer(&sv.reliable_datagram, sv.reliable_datagram_buffer, sizeof(sv.reliable_datagram_buffer));
  SV_AttachBuffer(&sv.signon, sv.signon_buffer, sizeof(sv.signon_buffer));

  // The level starts with the world plus one edict per slot. Slot pointers are rebound because the
  // edict array is new.
  sv.num_edicts = svs.max_clients + 1;
  for (int i = 0; i < svs.max_clients; ++i) svs.clients[i].edict = EDICT_NUM(i + 1);

  sv.state = SERVER_LOADING;
  sv.paused = 0;
  sv.time = 1.0;

  // 80 bytes fit "maps/", a 63-character name, ".bsp" and the terminator.
  char path[sizeof(sv.name) + 16];
  std::snprintf(path, sizeof(path), "maps/%s.bsp", sv.name);
  // A name too long for the record would load some other, shortened name.
  if (COM_StringLength(path) < static_cast<int>(sizeof(sv.model_name))) {
    COM_CopyString(sv.model_name, path);
    sv.world_model = Mod_FindAndLoad(sv.model_name, 0);
  }
  // On a missing world, sv stays inactive and the connected clients are dropped.
  if (!sv.world_model) {
    Con_PrintFormatted("Couldn't spawn server %s\n", path);
    sv.active = 0;
    Host_DropClientsOfMissingLevel();
    return;
  }
  // SV_ClearWorld runs only once the world model is loaded.
  sv.models[1] = sv.world_model;
  SV_ClearWorld();

  sv.sound_precache[0] = "";
  sv.model_precache[0] = "";
  sv.model_precache[1] = sv.model_name;
  // Index 0 is empty and 1 the world: submodels 1 to 254 have room.
  const int submodels =
      sv.world_model->submodel_count < MAX_MODELS - 1 ? sv.world_model->submodel_count : MAX_MODELS - 1;
  // For example, 10 submodels put "*1" to "*9" at indexes 2 to 10. Submodel 0 is the world itself,
  // already at 1.
  for (int i = 1; i < submodels; ++i) {
    sv.model_precache[i + 1] = sv_submodel_names[i];
    sv.models[i + 1] = Mod_FindAndLoad(sv_submodel_names[i], 0);
  }

  edict* world = sv.edicts;
  // Only the fields after the edict header are cleared.
  std::memset(&world->v, 0, static_cast<size_t>(pr.edict_size - EDICT_HEADER_SIZE));
  world->free = 0;
  world->v.model = PR_SetString(sv.model_name);
  world->v.model_index = 1;
  world->v.solid = SOLID_BSP;
  world->v.move_type = MOVETYPE_PUSH;

  // Only one of coop and deathmatch is copied into the globals, with coop taking precedence.
  if (Cvar_GetValue("coop") != 0)
    pr.global_struct->coop = Cvar_GetValue("coop");
  else
    pr.global_struct->deathmatch = Cvar_GetValue("deathmatch");
  pr.global_struct->map_name = PR_SetString(sv.name);
  pr.global_struct->server_flags = static_cast<float>(svs.server_flags);

  // The map's entity text spawns the level's entities through the game program.
  ED_LoadFromFile(sv.world_model->entity_text);

  // The level is marked active before the two settling physics frames.
  sv.active = 1;
  sv.state = SERVER_ACTIVE;
  host_globals.frame_time = 0.1;
  // Two physics frames, so that falling and dropping entities settle before the
  // baselines are taken.
  SV_Physics();
  SV_Physics();

  SV_CreateBaselines();

  // Clients still connected from the last level get the new server information, each with
  // current_client set to its slot.
  for (int i = 0; i < svs.max_clients; ++i) {
    if (!svs.clients[i].active) continue;
    host_globals.current_client = svs.clients + i;
    SV_SendServerinfo(svs.clients + i);
  }
  Con_DeveloperPrint("Server spawned.\n");
}
