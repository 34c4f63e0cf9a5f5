// The built-ins that need the world or the server's messages: entity bounds and
// models, traces, sounds and particles, precaching, prints and command text to
// clients, light styles, stepping, aiming, the message writers, static entities
// and sounds, and spawn parameters.
#include "server/builtins_world.h"

#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "host/host.h"
#include "host/host_server.h"
#include "platform/ps2/sys.h"
#include "render/model.h"
#include "server/builtins.h"
#include "server/edict.h"
#include "server/exec.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/sv_move.h"
#include "server/world.h"

// Used by walk_move to turn degrees into radians.
constexpr double PI = 3.14159265358979323846;

static inline void ReturnFloat(float value) { G_FLOAT(OFS_RETURN) = value; }
static inline void ReturnInt(int32_t value) { G_INT(OFS_RETURN) = value; }
static inline void ReturnEdict(const edict* e) { ReturnInt(EDICT_TO_PROG(e)); }
static inline const char* ParmString(int i) { return PR_GetString(G_PARM_INT(i)); }
static inline edict* ParmEdict(int i) { return PROG_TO_EDICT(G_PARM_INT(i)); }
// The entity in the self global, which the engine sets before running the program function.
static inline edict* Self() { return PROG_TO_EDICT(pr.global_struct->self); }

// A value for a byte of the wire, held at its ends rather than wrapped (an
// attenuation of 4 is 256 sixty-fourths, which would read as 0).
static int ByteOf(double value) {
  // Values below 0 become 0 and values above 255 become 255, so -5 gives 0 and 300 gives 255.
  const int v = SaturateToInt(value);
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// ---------------------------------------------------------------------------
// Bounds and models

static void PF_SetBounds(edict* e, const vector3& mins, const vector3& maxs) {
  // Every axis is checked before anything is written, so a rejected call leaves the old bounds in
  // place.
  for (int i = 0; i < 3; ++i)
    if (mins[i] > maxs[i]) PR_RuntimeError("backwards mins/maxs");
  e->v.mins = mins;
  e->v.maxs = maxs;
  // size is maxs - mins: bounds of -16 and 16 give a size of 32 on that axis.
  VectorSub(maxs, mins, e->v.size);
  // Relinks the entity so world lookups see the new bounds.
  SV_LinkEdict(e, 0);
}

void PF_set_origin() {
  edict* e = ParmEdict(0);
  e->v.origin = G_PARM_VECTOR(1);
  // Relinked at once so the world's links match the new origin.
  SV_LinkEdict(e, 0);
}

void PF_set_size() {
  edict* e = ParmEdict(0);
  const vector3 mins = G_PARM_VECTOR(1);
  const vector3 maxs = G_PARM_VECTOR(2);
  PF_SetBounds(e, mins, maxs);
}

void PF_set_model() {
  edict* e = ParmEdict(0);
  const prog_string name_value = G_PARM_INT(1);
  const char* name = PR_GetString(name_value);
  int i = 0;
  // The list fills from slot 0 with no gaps, so the search stops at the first empty slot.
  for (; i < MAX_MODELS && sv.model_precache[i]; ++i)
    if (!std::strcmp(sv.model_precache[i], name)) break;
  // A name that is not precached stops the program: a model can only be set during loading
  // precache.
  if (i == MAX_MODELS || !sv.model_precache[i]) PR_RuntimeError("no precache: %s\n", name);

  e->v.model = name_value;
  // The model index is the precache slot number.
  e->v.model_index = static_cast<float>(i);
  const model* m = sv.models[i];
  // A slot with no loaded model gives zero-sized bounds.
  if (m)
    PF_SetBounds(e, m->mins, m->maxs);
  else
    PF_SetBounds(e, {0, 0, 0}, {0, 0, 0});
}

// ---------------------------------------------------------------------------
// Precaching

static void PF_CheckPrecacheName(const char* name) {
  // Rejects an empty name and one starting with a blank or control character. The signed cast
  // makes bytes of 128 and up negative, so those are rejected too.
  if (static_cast<signed char>(name[0]) <= ' ') PR_RuntimeError("Bad string");
}

// The name in the first parameter (also the return value) put in the first free
// slot of a precache list: the slot's number, or -1 when the list already has it.
static int PF_PrecacheName(const char** list, int count, const char* overflow) {
  // Precaching is only allowed while the server is loading.
  if (sv.state != SERVER_LOADING)
    PR_RuntimeError("PF_Precache_*: Precache can only be done in spawn functions");
  const char* name = ParmString(0);
  // The return value is set before the checks, so the program gets its own name back whether the
  // name is new or not.
  ReturnInt(G_PARM_INT(0));
  PF_CheckPrecacheName(name);
  for (int i = 0; i < count; ++i) {
    if (!list[i]) {
      // The list keeps the program's string pointer, not a copy.
      list[i] = name;
      return i;
    }
    // A duplicate returns -1, so a model already listed is not loaded a second time.
    if (!std::strcmp(list[i], name)) return -1;
  }
  // A full list with no match stops the program.
  PR_RuntimeError("%s", overflow);
}

void PF_precache_sound() { PF_PrecacheName(sv.sound_precache, MAX_SOUNDS, "PF_precache_sound: overflow"); }

void PF_precache_model() {
  const int slot = PF_PrecacheName(sv.model_precache, MAX_MODELS, "PF_precache_model: overflow");
  // Only a newly added name loads its model, into the matching slot of sv.models.
  if (slot >= 0) sv.models[slot] = Mod_FindAndLoad(sv.model_precache[slot], 1);
}

// ---------------------------------------------------------------------------
// Sounds and effects

void PF_sound() {
  edict* e = ParmEdict(0);
  // Volume arrives as 0..1 and is scaled to 0..255, so 0.5 becomes 127.5 before conversion.
  const int channel = SaturateToInt(G_PARM_FLOAT(1));
  const char* sample = ParmString(2);
  const int volume = SaturateToInt(G_PARM_FLOAT(3) * 255);
  const float attenuation = G_PARM_FLOAT(4);
  // Out-of-range volume, attenuation or channel is fatal to the engine through Sys_Error, not a
  // program error.
  if (volume < 0 || volume > 255) Sys_Error("SV_StartSound: volume = %i", volume);
  if (attenuation < 0 || attenuation > 4)
    Sys_Error("SV_StartSound: attenuation = %f", static_cast<double>(attenuation));
  if (channel < 0 || channel > 7) Sys_Error("SV_StartSound: channel = %i", channel);
  SV_StartSound(e, channel, sample, volume, attenuation);
}

void PF_particle() {
  // The count byte reads 255 as the most particles: larger counts are held there.
  SV_StartParticle(G_PARM_VECTOR(0), G_PARM_VECTOR(1), SaturateToInt(G_PARM_FLOAT(2)),
                   ByteOf(G_PARM_FLOAT(3)));
}

// Writes a looping sound into the signon message, which clients receive when they connect, for a
// sample that must already be precached.
void PF_ambient_sound() {
  const vector3 position = G_PARM_VECTOR(0);
  const char* sample = ParmString(1);
  const float volume = G_PARM_FLOAT(2);
  const float attenuation = G_PARM_FLOAT(3);
  int sound = 0;
  for (; sound < MAX_SOUNDS && sv.sound_precache[sound]; ++sound)
    if (!std::strcmp(sv.sound_precache[sound], sample)) break;
  if (sound == MAX_SOUNDS || !sv.sound_precache[sound]) {
    // An unknown sample only prints a notice; nothing is written.
    Con_PrintFormatted("no precache: %s\n", sample);
    return;
  }
  MSG_WriteByte(&sv.signon, svc_spawnstaticsound);
  for (int i = 0; i < 3; ++i) MSG_WriteCoordinate(&sv.signon, position[i]);
  MSG_WriteByte(&sv.signon, sound);
  // Volume 1 becomes 255 and attenuation 1 becomes 64, each clamped to a byte.
  MSG_WriteByte(&sv.signon, ByteOf(volume * 255));
  MSG_WriteByte(&sv.signon, ByteOf(attenuation * 64));
}

// Sends the entity's look to the signon message and frees it, so afterwards it exists only on the
// clients.
void PF_make_static() {
  edict* e = ParmEdict(0);
  MSG_WriteByte(&sv.signon, svc_spawnstatic);
  // Looked up again by model name, not taken from model_index.
  MSG_WriteByte(&sv.signon, SV_ModelIndex(PR_GetString(e->v.model)));
  MSG_WriteByte(&sv.signon, SaturateToInt(e->v.frame));
  MSG_WriteByte(&sv.signon, SaturateToInt(e->v.colormap));
  MSG_WriteByte(&sv.signon, SaturateToInt(e->v.skin));
  // Origin and angle are written in pairs per axis, the order the loop sets.
  for (int i = 0; i < 3; ++i) {
    MSG_WriteCoordinate(&sv.signon, e->v.origin[i]);
    MSG_WriteAngle(&sv.signon, e->v.angles[i]);
  }
  ED_Free(e);
}

void PF_light_style() {
  const int style = SaturateToInt(G_PARM_FLOAT(0));
  // The table has 64 entries and the message's byte carries no more.
  if (style < 0 || style >= MAX_LIGHTSTYLES) PR_RuntimeError("light style %i outside 0-63", style);
  const char* value = ParmString(1);
  // The style stores the program's string pointer; while the server is still loading, nothing is
  // sent.
  sv.light_styles[style] = value;
  if (sv.state != SERVER_ACTIVE) return;
  for (int i = 0; i < svs.max_clients; ++i) {
    server_client* client = svs.clients + i;
    // Only clients that are neither active nor spawned are skipped.
    if (!client->active && !client->spawned) continue;
    MSG_WriteChar(&client->message, svc_lightstyle);
    MSG_WriteChar(&client->message, style);
    MSG_WriteString(&client->message, value);
  }
}

// ---------------------------------------------------------------------------
// Traces and the world

static void PF_SetTraceGlobals(const trace_result& trace) {
  program_globals* g = pr.global_struct;
  // Booleans become 1 or 0, because the program globals are floats.
  g->trace_all_solid = static_cast<float>(trace.all_solid ? 1 : 0);
  g->trace_start_solid = static_cast<float>(trace.start_solid ? 1 : 0);
  g->trace_fraction = trace.fraction;
  g->trace_in_water = static_cast<float>(trace.in_water ? 1 : 0);
  g->trace_in_open = static_cast<float>(trace.in_open ? 1 : 0);
  g->trace_end_position = trace.end_position;
  g->trace_plane_normal = trace.plane_normal;
  g->trace_plane_distance = trace.plane_distance;
  // A trace that hit no entity reports the world.
  g->trace_entity = EDICT_TO_PROG(trace.entity ? trace.entity : sv.edicts);
}

void PF_trace_line() {
  const vector3 start = G_PARM_VECTOR(0);
  const vector3 end = G_PARM_VECTOR(1);
  const int type = SaturateToInt(G_PARM_FLOAT(2));
  edict* ignore = ParmEdict(3);
  const vector3 zero{0, 0, 0};
  // A zero-sized box makes this a line trace; the type goes to SV_Move as its move type, and the
  // ignored entity is parameter 3.
  PF_SetTraceGlobals(SV_Move(start, zero, zero, end, type, ignore));
}

void PF_point_contents() { ReturnFloat(static_cast<float>(SV_PointContents(G_PARM_VECTOR(0)))); }

void PF_check_bottom() { ReturnFloat(static_cast<float>(SV_CheckBottom(ParmEdict(0)))); }

void PF_drop_to_floor() {
  edict* e = Self();
  vector3 end = e->v.origin;
  // Looks at most 256 units below the origin.
  end.z -= 256;
  const trace_result trace = SV_Move(e->v.origin, e->v.mins, e->v.maxs, end, MOVE_NORMAL, e);
  // Nothing hit within 256 units, or a start inside solid, leaves the entity where it was and
  // returns 0.
  if (trace.fraction == 1.0f || trace.all_solid) {
    ReturnFloat(0);
    return;
  }
  e->v.origin = trace.end_position;
  SV_LinkEdict(e, 0);
  // After landing, self is marked on the ground and its ground entity is whatever the trace hit.
  e->v.flags = static_cast<float>(SaturateToInt(e->v.flags) | FL_ONGROUND);
  e->v.ground_entity = EDICT_TO_PROG(trace.entity);
  ReturnFloat(1);
}

void PF_walk_move() {
  edict* e = Self();
  const float yaw = G_PARM_FLOAT(0);
  const float distance = G_PARM_FLOAT(1);
  // Only an entity on the ground, flying or swimming may step; any other returns 0 without moving.
  if (!(SaturateToInt(e->v.flags) & (FL_ONGROUND | FL_FLY | FL_SWIM))) {
    ReturnFloat(0);
    return;
  }
  // Yaw in degrees to radians; yaw 90 with distance 10 gives a move of about (0, 10, 0).
  const double radians = static_cast<double>(yaw) * PI * 2 / 360;
  const vector3 move{static_cast<float>(std::cos(radians) * distance),
                     static_cast<float>(std::sin(radians) * distance), 0};
  // Touch functions may run program code: keep the caller's function and self.
  program_function* old_function = pr.current_function;
  const prog_entity old_self = pr.global_struct->self;
  const int result = SV_MoveStep(e, move, 1);
  pr.current_function = old_function;
  pr.global_struct->self = old_self;
  ReturnFloat(static_cast<float>(result));
}

// ---------------------------------------------------------------------------
// The check client: a player that may see self, chosen afresh every 0.1 s

static byte check_pvs[PF_CHECK_PVS_BUFFER];

// Picks the next living client without the notarget flag, going round from the one after the last
// choice. If none qualifies, the loop returns to the last choice itself. It then saves the
// visibility row of that client's eye leaf for PF_check_client.
static int PF_NextCheckClient() {
  int check = sv.last_check_client;
  // Clamps the last choice into 1..max_clients before stepping past it.
  if (check < 1) check = 1;
  if (check > svs.max_clients) check = svs.max_clients;
  int i = check == svs.max_clients ? 1 : check + 1;
  for (;; ++i) {
    if (i == svs.max_clients + 1) i = 1;
    edict* e = EDICT_NUM(i);
    if (i == check) break;  // went all the way round
    if (e->free || e->v.health <= 0) continue;
    if (SaturateToInt(e->v.flags) & FL_NOTARGET) continue;
    break;
  }
  edict* e = EDICT_NUM(i);
  vector3 eye;
  VectorSum(e->v.origin, e->v.view_offset, eye);
  bsp_leaf* leaf = Mod_PointInLeaf(eye, sv.world_model);
  const byte* row = Mod_LeafVisibility(leaf, sv.world_model);
  // One bit per leaf, rounded up to bytes: 1000 leaves need 125 bytes; the copy never exceeds the
  // buffer.
  const int bytes = (sv.world_model->leaf_count + 7) >> 3;
  std::memcpy(check_pvs, row, static_cast<size_t>(bytes < PF_CHECK_PVS_BUFFER ? bytes : PF_CHECK_PVS_BUFFER));
  return i;
}

void PF_check_client() {
  // The choice and its visibility row change at most once every 0.1 s of server time.
  if (sv.time - sv.last_check_time >= 0.1) {
    sv.last_check_client = PF_NextCheckClient();
    sv.last_check_time = sv.time;
  }
  edict* client = EDICT_NUM(sv.last_check_client);
  // A freed or dead choice gives the world.
  if (client->free || client->v.health <= 0) {
    ReturnEdict(sv.edicts);
    return;
  }
  edict* self = Self();
  vector3 eye;
  VectorSum(self->v.origin, self->v.view_offset, eye);
  bsp_leaf* leaf = Mod_PointInLeaf(eye, sv.world_model);
  // The row's bits start at leaf 1, so leaf 9 becomes bit 8: byte 1, bit 0. Leaf 0 gives -1 and
  // counts as unseen.
  const int l = static_cast<int>(leaf - sv.world_model->leaves) - 1;
  if (l < 0 || !(check_pvs[l >> 3] & (1 << (l & 7)))) {
    ReturnEdict(sv.edicts);
    return;
  }
  ReturnEdict(client);
}

// ---------------------------------------------------------------------------
// Aiming

void PF_aim() {
  edict* e = ParmEdict(0);
  program_globals* g = pr.global_struct;
  vector3 start = e->v.origin;
  start.z += 20;
  const vector3 forward = g->forward;
  vector3 end;
  VectorMultiplyAdd(start, 2048, forward, end);
  const vector3 zero{0, 0, 0};
  const float teamplay = Cvar_GetValue("teamplay");

  trace_result trace = SV_Move(start, zero, zero, end, MOVE_NORMAL, e);
  // take_damage 2 marks aimable entities; teammates are excluded only with teamplay on and a team
  // above 0.
  if (trace.entity && trace.entity->v.take_damage == 2 &&
      (teamplay == 0 || e->v.team <= 0 || e->v.team != trace.entity->v.team)) {
    G_VECTOR(OFS_RETURN) = forward;
    return;
  }

  vector3 best_direction = forward;
  float best_value = sv_aim.value;
  edict* best = nullptr;
  for (int i = 1; i < sv.num_edicts; ++i) {
    edict* check = EDICT_NUM(i);
    if (check->v.take_damage != 2 || check == e) continue;
    if (teamplay != 0 && e->v.team > 0 && e->v.team == check->v.team) continue;
    vector3 centre, direction;
    for (int j = 0; j < 3; ++j) centre[j] = check->v.origin[j] + 0.5f * (check->v.mins[j] + check->v.maxs[j]);
    VectorSub(centre, start, direction);
    NormaliseVector(direction);
    const float value = VectorDot(direction, forward);
    // Targets less in line than the best so far, starting from sv_aim's value, are skipped before
    // the costlier trace.
    if (value < best_value) continue;
    trace = SV_Move(start, zero, zero, centre, MOVE_NORMAL, e);
    // Only a target the line reaches with nothing in the way counts.
    if (trace.entity == check) {
      best_value = value;
      best = check;
    }
  }

  if (best) {
    vector3 direction;
    VectorSub(best->v.origin, e->v.origin, direction);
    const float d = VectorDot(direction, forward);
    // Keeps forward's heading scaled by the distance along it and takes the height difference. So
    // forward (1,0,0) and a target 100 ahead and 50 up give (100,0,50), normalised: only the pitch
    // changes.
    ScaleVector(forward, d, best_direction);
    best_direction.z = direction.z;
    NormaliseVector(best_direction);
  }
  G_VECTOR(OFS_RETURN) = best_direction;
}

// ---------------------------------------------------------------------------
// Prints and command text to clients

// The slot of a connected client whose edict is the entity value, or -1. Edicts
// past the game's clients are ordinary entities, and only a connected slot has
// message storage.
static int PF_ClientSlotOfValue(prog_entity value) {
  const int number = ED_NumberOfValue(value);
  if (number < 1 || number > svs.max_clients || !svs.clients[number - 1].active) return -1;
  return number - 1;
}

static int PF_ClientSlot(int parameter) { return PF_ClientSlotOfValue(G_PARM_INT(parameter)); }

// Joins parameters from 1 and sends code then text to one connected client's message; a non-client
// only prints a console notice.
static void PF_PrintToClient(int code) {
  const int slot = PF_ClientSlot(0);
  const char* text = PF_ConcatArgStrings(1);
  if (slot < 0) {
    Con_PrintFormatted("tried to sprint to a non-client\n");
    return;
  }
  server_client* client = svs.clients + slot;
  MSG_WriteChar(&client->message, code);
  MSG_WriteString(&client->message, text);
}

void PF_client_print() { PF_PrintToClient(svc_print); }
void PF_center_print() { PF_PrintToClient(svc_centerprint); }
// Joins parameters from 0 and passes them to Host_BroadcastPrint.
void PF_broadcast_print() { Host_BroadcastPrint("%s", PF_ConcatArgStrings(0)); }

void PF_stuff_command() {
  const int slot = PF_ClientSlot(0);
  // Unlike the prints, a non-client target stops the program.
  if (slot < 0) PR_RuntimeError("Parm 0 not a client");
  const char* text = ParmString(1);
  server_client* old = host_globals.current_client;
  // current_client points at the target only for this call and is then restored, so the caller's
  // current client stays unchanged.
  host_globals.current_client = svs.clients + slot;
  Host_ClientStuffText("%s", text);
  host_globals.current_client = old;
}

void PF_set_spawn_parms() {
  const int slot = PF_ClientSlot(0);
  if (slot < 0) PR_RuntimeError("Entity is not a client");
  // Copies the client's whole saved array into the spawn_parms globals.
  std::memcpy(pr.global_struct->spawn_parms, svs.clients[slot].spawn_parms,
              sizeof(pr.global_struct->spawn_parms));
}

// ---------------------------------------------------------------------------
// The message writers

static sizebuf* WriteDest() {
  // Parameter 0 picks the buffer: broadcast and all go to the server's datagram and reliable
  // datagram. One goes to the client in the message_entity global, and init to the signon message.
  // Any other value stops the program.
  switch (SaturateToInt(G_PARM_FLOAT(0))) {
    case MSG_BROADCAST: return &sv.datagram;
    case MSG_ONE: {
      const int slot = PF_ClientSlotOfValue(pr.global_struct->message_entity);
      if (slot < 0) PR_RuntimeError("WriteDest: not a client");
      return &svs.clients[slot].message;
    }
    case MSG_ALL: return &sv.reliable_datagram;
    case MSG_INIT: return &sv.signon;
    default: PR_RuntimeError("WriteDest: bad destination");
  }
}

// The integer writers saturate the float argument before writing it.
void PF_write_byte() { MSG_WriteByte(WriteDest(), SaturateToInt(G_PARM_FLOAT(1))); }
void PF_write_char() { MSG_WriteChar(WriteDest(), SaturateToInt(G_PARM_FLOAT(1))); }
void PF_write_short() { MSG_WriteShort(WriteDest(), SaturateToInt(G_PARM_FLOAT(1))); }
void PF_write_long() { MSG_WriteLong(WriteDest(), SaturateToInt(G_PARM_FLOAT(1))); }
// Coordinates and angles are passed to their writers as floats, with no conversion here.
void PF_write_coord() { MSG_WriteCoordinate(WriteDest(), G_PARM_FLOAT(1)); }
void PF_write_angle() { MSG_WriteAngle(WriteDest(), G_PARM_FLOAT(1)); }
void PF_write_string() {
  sizebuf* dest = WriteDest();
  MSG_WriteString(dest, ParmString(1));
}
void PF_write_entity() {
  sizebuf* dest = WriteDest();
  // An entity goes on the wire as its edict number in a short.
  MSG_WriteShort(dest, ED_NumberOfValue(G_PARM_INT(1)));
}
