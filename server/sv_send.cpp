// The server's per-frame sending: the player's own state (client data), the
// visible entities measured against their baselines, each client's datagram, the
// reliable updates every client shares, keep-alives and the reliable send.
#include <cstring>

#include "core/args.h"
#include "core/console.h"
#include "core/msg.h"
#include "host/host.h"
#include "host/host_server.h"
#include "net/net.h"
#include "platform/ps2/sys.h"
#include "render/model.h"
#include "render/model_brush.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/server_input.h"
#include "server/world.h"

// Empties the shared unreliable buffer that SV_SendClientDatagram appends, whole, to each spawned
// client's packet.
void SV_ClearDatagram() { SZ_Clear(&sv.datagram); }

// ---------------------------------------------------------------------------
// Visibility

// The fat row counts whole words past the last leaf, so it is a few bytes longer
// than the longest visibility row of a world the loader accepts.
constexpr int SV_FAT_PVS_SIZE = (MAX_VISIBLE_LEAVES + 31) >> 3;
// Keeps the longest row SV_AddToFatPVS reads, fat_row_bytes for a world at the leaf limit, within
// MODEL_VISIBILITY_ROW bytes.
static_assert((MAX_VISIBLE_LEAVES + 7) >> 3 <= MODEL_VISIBILITY_ROW);
// Shared by SV_FatPVS and SV_AddToFatPVS: the pointer SV_FatPVS returns is overwritten by its next
// call.
static byte fat_pvs[SV_FAT_PVS_SIZE];
// Zeroed and reported length, rounded up to whole 32-bit words: 100 leaves give (100 + 31) >> 3 =
// 16 bytes, while a row holds (100 + 7) >> 3 = 13.
static int fat_bytes;
static int fat_row_bytes;  // the bytes a leaf's row holds

// Descends from record toward the point and ORs the visibility row of each non-solid leaf reached
// into fat_pvs. The loop follows one child and recurses only when the point lies within 8 units of
// a plane. Needs fat_row_bytes set by SV_FatPVS first.
static void SV_AddToFatPVS(const vector3& point, bsp_record* record) {
  for (;;) {
    if (BSP_IsLeaf(record)) {
      // A solid leaf adds nothing, so a point inside a wall sees only what other nearby leaves
      // see.
      if (record->contents != CONTENTS_SOLID) {
        const byte* row = Mod_LeafVisibility(static_cast<bsp_leaf*>(record), sv.world_model);
        for (int i = 0; i < fat_row_bytes; ++i) fat_pvs[i] |= row[i];
      }
      return;
    }
    bsp_node* node = static_cast<bsp_node*>(record);
    const float d = VectorDot(point, node->plane->normal) - node->plane->distance;
    // With d = 12 only the front child is walked; with d = 3 both children are.
    if (d > 8) {
      record = node->children[0];
    } else if (d < -8) {
      record = node->children[1];
    } else {
      // Near the plane: both sides count.
      SV_AddToFatPVS(point, node->children[0]);
      record = node->children[1];
    }
  }
}

// Returns the union of the visibility rows of every leaf within 8 units of the point, as the
// static buffer; the length in bytes is stored only when length is non-null.
byte* SV_FatPVS(const vector3& point, int* length) {
  // The loader refuses a world of more than MAX_VISIBLE_LEAVES leaves.
  fat_bytes = (sv.world_model->leaf_count + 31) >> 3;
  fat_row_bytes = (sv.world_model->leaf_count + 7) >> 3;
  // Clears the whole rounded length, so bytes past the last row byte stay zero.
  std::memset(fat_pvs, 0, static_cast<size_t>(fat_bytes));
  SV_AddToFatPVS(point, sv.world_model->nodes);
  if (length) *length = fat_bytes;
  return fat_pvs;
}

// ---------------------------------------------------------------------------
// Entities

void SV_WriteEntityUpdate(edict* e, int number, sizebuf* message) {
  // Delta against the baseline: only differing fields get a bit and a payload, so an unchanged
  // entity costs the header bytes and its number.
  int bits = 0;
  for (int i = 0; i < 3; ++i) {
    const float miss = e->v.origin[i] - e->baseline.origin[i];
    // Origins allow 0.1 units of drift per axis (a miss of 0.05 sends nothing); angles and the
    // other fields are compared exactly.
    if (miss < -0.1f || miss > 0.1f) bits |= U_ORIGIN1 << i;
  }
  if (e->v.angles.x != e->baseline.angles.x) bits |= U_ANGLE1;
  if (e->v.angles.y != e->baseline.angles.y) bits |= U_ANGLE2;
  if (e->v.angles.z != e->baseline.angles.z) bits |= U_ANGLE3;
  // Step movers carry U_NOLERP every time, whatever their baseline.
  if (SaturateToInt(e->v.move_type) == MOVETYPE_STEP) bits |= U_NOLERP;
  if (static_cast<float>(e->baseline.colormap) != e->v.colormap) bits |= U_COLORMAP;
  if (static_cast<float>(e->baseline.skin) != e->v.skin) bits |= U_SKIN;
  if (static_cast<float>(e->baseline.frame) != e->v.frame) bits |= U_FRAME;
  if (static_cast<float>(e->baseline.effects) != e->v.effects) bits |= U_EFFECTS;
  if (static_cast<float>(e->baseline.model_index) != e->v.model_index) bits |= U_MODEL;
  // Entity numbers of 256 and up need a two-byte number.
  if (number >= 256) bits |= U_LONGENTITY;
  // Any bit at 256 or above means a second header byte, flagged by U_MOREBITS; the first byte
  // always carries U_SIGNAL.
  if (bits >= 256) bits |= U_MOREBITS;

  MSG_WriteByte(message, bits | U_SIGNAL);
  if (bits & U_MOREBITS) MSG_WriteByte(message, bits >> 8);
  if (bits & U_LONGENTITY)
    MSG_WriteShort(message, number);
  else
    MSG_WriteByte(message, number);
  // After the number, each field follows only when its bit is set, in this fixed order, with
  // origins and angles interleaved per axis.
  if (bits & U_MODEL) MSG_WriteByte(message, SaturateToInt(e->v.model_index));
  if (bits & U_FRAME) MSG_WriteByte(message, SaturateToInt(e->v.frame));
  if (bits & U_COLORMAP) MSG_WriteByte(message, SaturateToInt(e->v.colormap));
  if (bits & U_SKIN) MSG_WriteByte(message, SaturateToInt(e->v.skin));
  if (bits & U_EFFECTS) MSG_WriteByte(message, SaturateToInt(e->v.effects));
  if (bits & U_ORIGIN1) MSG_WriteCoordinate(message, e->v.origin.x);
  if (bits & U_ANGLE1) MSG_WriteAngle(message, e->v.angles.x);
  if (bits & U_ORIGIN2) MSG_WriteCoordinate(message, e->v.origin.y);
  if (bits & U_ANGLE2) MSG_WriteAngle(message, e->v.angles.y);
  if (bits & U_ORIGIN3) MSG_WriteCoordinate(message, e->v.origin.z);
  if (bits & U_ANGLE3) MSG_WriteAngle(message, e->v.angles.z);
}

// The player's own edict is always sent; any other edict needs a model and at least one of its
// leaves in the fat PVS around the player's eye.
void SV_WriteEntitiesToClient(edict* player, sizebuf* message) {
  vector3 eye;
  VectorSum(player->v.origin, player->v.view_offset, eye);
  // The eye is origin plus view_offset, so visibility is judged from the view height.
  const byte* pvs = SV_FatPVS(eye, nullptr);

  for (int number = 1; number < sv.num_edicts; ++number) {
    edict* e = EDICT_NUM(number);
    if (e != player) {
      // A zero model index or empty model name leaves nothing to draw.
      if (e->v.model_index == 0.0f || !PR_GetString(e->v.model)[0]) continue;
      int i = 0;
      for (; i < e->num_leafs; ++i)
        if (pvs[e->leafnums[i] >> 3] & (1 << (e->leafnums[i] & 7))) break;
      if (i == e->num_leafs) continue;  // not visible
    }
    // Room for the largest update.
    if (message->capacity - message->length < MAX_ENTITY_UPDATE) {
      Con_PrintFormatted("packet overflow\n");
      return;
    }
    SV_WriteEntityUpdate(e, number, message);
  }
}

// ---------------------------------------------------------------------------
// Client data

void SV_WriteClientData(edict* player, sizebuf* message) {
  // Each hit is reported once: saved and taken are sent with the center of the inflictor's box,
  // then both counters are zeroed.
  if (player->v.damage_taken != 0.0f || player->v.damage_saved != 0.0f) {
    edict* other = PROG_TO_EDICT(player->v.damage_inflictor);
    MSG_WriteByte(message, svc_damage);
    MSG_WriteByte(message, SaturateToInt(player->v.damage_saved));
    MSG_WriteByte(message, SaturateToInt(player->v.damage_taken));
    for (int i = 0; i < 3; ++i)
      MSG_WriteCoordinate(message, other->v.origin[i] + 0.5f * (other->v.mins[i] + other->v.maxs[i]));
    player->v.damage_taken = 0;
    player->v.damage_saved = 0;
  }

  // Runs before the header is built, so the ideal_pitch test below sees this frame's value.
  SV_SetIdealPitch(player);

  // fix_angle is one-shot: the angles are forced once, then the flag is cleared.
  if (player->v.fix_angle != 0.0f) {
    MSG_WriteByte(message, svc_setangle);
    for (int i = 0; i < 3; ++i) MSG_WriteAngle(message, player->v.angles[i]);
    player->v.fix_angle = 0;
  }

  // The short header names the optional fields that follow; SU_ITEMS and SU_WEAPON are always set.
  int bits = 0;
  if (player->v.view_offset.z != DEFAULT_VIEWHEIGHT) bits |= SU_VIEWHEIGHT;
  if (player->v.ideal_pitch != 0.0f) bits |= SU_IDEALPITCH;

  int items = SaturateToInt(player->v.items);
  const program_value* items2 = ED_FieldValueByName(player, "items2");
  // With an items2 field its value is shifted to start at bit 23, otherwise server_flags starts at
  // bit 28; shifting as unsigned keeps high bits from overflowing a signed int.
  if (items2)
    items |= static_cast<int>(static_cast<unsigned>(SaturateToInt(items2->number)) << 23);
  else
    items |= static_cast<int>(static_cast<unsigned>(SaturateToInt(pr.global_struct->server_flags)) << 28);
  bits |= SU_ITEMS;

  if (SaturateToInt(player->v.flags) & FL_ONGROUND) bits |= SU_ONGROUND;
  // Only a water level of 2 or more counts as in water.
  if (player->v.water_level >= 2) bits |= SU_INWATER;
  for (int i = 0; i < 3; ++i) {
    if (player->v.punch_angle[i] != 0.0f) bits |= SU_PUNCH1 << i;
    if (player->v.velocity[i] != 0.0f) bits |= SU_VELOCITY1 << i;
  }
  if (player->v.weapon_frame != 0.0f) bits |= SU_WEAPONFRAME;
  if (player->v.armor_value != 0.0f) bits |= SU_ARMOR;
  bits |= SU_WEAPON;

  MSG_WriteByte(message, svc_clientdata);
  MSG_WriteShort(message, bits);
  if (bits & SU_VIEWHEIGHT) MSG_WriteChar(message, SaturateToInt(player->v.view_offset.z));
  if (bits & SU_IDEALPITCH) MSG_WriteChar(message, SaturateToInt(player->v.ideal_pitch));
  for (int i = 0; i < 3; ++i) {
    if (bits & (SU_PUNCH1 << i)) MSG_WriteChar(message, SaturateToInt(player->v.punch_angle[i]));
    // Velocity goes as a signed char of a sixteenth: 320 is sent as 20.
    if (bits & (SU_VELOCITY1 << i)) MSG_WriteChar(message, SaturateToInt(player->v.velocity[i] * 0.0625));
  }
  MSG_WriteLong(message, items);
  if (bits & SU_WEAPONFRAME) MSG_WriteByte(message, SaturateToInt(player->v.weapon_frame));
  if (bits & SU_ARMOR) MSG_WriteByte(message, SaturateToInt(player->v.armor_value));
  MSG_WriteByte(message, SV_ModelIndex(PR_GetString(player->v.weapon_model)));
  MSG_WriteShort(message, SaturateToInt(player->v.health));
  MSG_WriteByte(message, SaturateToInt(player->v.current_ammo));
  MSG_WriteByte(message, SaturateToInt(player->v.ammo_shells));
  MSG_WriteByte(message, SaturateToInt(player->v.ammo_nails));
  MSG_WriteByte(message, SaturateToInt(player->v.ammo_rockets));
  MSG_WriteByte(message, SaturateToInt(player->v.ammo_cells));

  const int weapon = SaturateToInt(player->v.weapon);
  // Otherwise the lowest set bit's index is sent: weapon 12 (binary 1100) sends 2.
  if (com_standard_game) {
    MSG_WriteByte(message, weapon);
  } else {
    // The reader always takes one byte and turns it into 1 << byte: the lowest set
    // bit, or 0 when no bit is set.
    int bit = 0;
    for (int i = 0; i < 32; ++i)
      if (static_cast<unsigned>(weapon) & (1u << i)) {
        bit = i;
        break;
      }
    MSG_WriteByte(message, bit);
  }
}

// ---------------------------------------------------------------------------
// Sending

static bool SV_SendClientDatagram(server_client* client) {
  // A fresh stack buffer per client, capped at MAX_DATAGRAM.
  byte buffer[MAX_DATAGRAM];
  sizebuf message = SZ_OnStorage(buffer, sizeof(buffer));

  MSG_WriteByte(&message, svc_time);
  MSG_WriteFloat(&message, static_cast<float>(sv.time));
  SV_WriteClientData(client->edict, &message);
  SV_WriteEntitiesToClient(client->edict, &message);
  // The shared datagram goes only whole and only when it fits strictly; otherwise this client
  // misses it this frame.
  if (message.length + sv.datagram.length < message.capacity)
    SZ_AppendBytes(&message, sv.datagram.data, sv.datagram.length);

  // A failed send drops the client, and false makes SV_SendClientMessages skip its reliable
  // message.
  if (NET_SendUnreliable(client->connection, &message) == -1) {
    Host_DropClient(1);
    return false;
  }
  return true;
}

// Any client whose frags changed is announced to every active client with its slot and count, then
// remembered. The shared reliable buffer is then appended to each active client's message and
// cleared, so each update is queued once.
static void SV_UpdateToReliableMessages() {
  for (int i = 0; i < svs.max_clients; ++i) {
    server_client* client = svs.clients + i;
    if (!client->edict) continue;
    const int frags = SaturateToInt(client->edict->v.frags);
    if (client->old_frags == frags) continue;
    for (int j = 0; j < svs.max_clients; ++j) {
      if (!svs.clients[j].active) continue;
      MSG_WriteByte(&svs.clients[j].message, svc_updatefrags);
      MSG_WriteByte(&svs.clients[j].message, i);
      MSG_WriteShort(&svs.clients[j].message, frags);
    }
    client->old_frags = frags;
  }
  for (int j = 0; j < svs.max_clients; ++j) {
    if (!svs.clients[j].active) continue;
    SZ_AppendBytes(&svs.clients[j].message, sv.reliable_datagram.data, sv.reliable_datagram.length);
  }
  SZ_Clear(&sv.reliable_datagram);
}

// A one-byte svc_nop to a connecting client that has nothing else to receive.
static void SV_SendNop(server_client* client) {
  byte buffer[4];
  sizebuf message = SZ_OnStorage(buffer, sizeof(buffer));
  MSG_WriteChar(&message, svc_nop);
  if (NET_SendUnreliable(client->connection, &message) == -1) Host_DropClient(1);
  // The keep-alive timer restarts even when the send failed.
  client->last_message = host_globals.real_time;
}

// Reliable updates are queued first so they go out with the client messages sent below.
void SV_SendClientMessages() {
  SV_UpdateToReliableMessages();

  for (int i = 0; i < svs.max_clients; ++i) {
    server_client* client = svs.clients + i;
    // Set before any send or drop in this iteration.
    host_globals.current_client = client;
    if (!client->active) continue;

    if (client->spawned) {
      // A failed datagram has already dropped the client.
      if (!SV_SendClientDatagram(client)) continue;
    } else if (!client->send_signon) {
      // Connecting, with nothing to send: a keep-alive now and then.
      if (host_globals.real_time - client->last_message > 5) SV_SendNop(client);
      continue;
    }

    // An overflowed reliable message cannot be sent whole, so it is discarded and the client
    // dropped.
    if (client->message.overflowed) {
      SZ_Clear(&client->message);
      client->message.overflowed = 0;
      // The client is told, as a datagram (a reliable message may still be on its
      // way), so that it does not wait on for a server that no longer reads it.
      byte farewell_buffer[4];
      sizebuf farewell = SZ_OnStorage(farewell_buffer, sizeof(farewell_buffer));
      MSG_WriteByte(&farewell, svc_disconnect);
      NET_SendUnreliable(client->connection, &farewell);
      Host_DropClient(1);
      continue;
    }
    // When the channel cannot send yet, the message, or the pending drop, waits for a later frame.
    if (client->message.length || client->drop_asap) {
      if (!NET_CanSend(client->connection)) continue;
      if (client->drop_asap) {
        Host_DropClient(0);
      } else {
        if (NET_SendMessage(client->connection, &client->message) == -1) Host_DropClient(1);
        SZ_Clear(&client->message);
        client->last_message = host_globals.real_time;
        // After sending, a connecting client returns to keep-alives until more signon data is
        // queued.
        client->send_signon = 0;
      }
    }
  }

  // The muzzle flash lasts one frame.
  for (int i = 1; i < sv.num_edicts; ++i) {
    // Cleared only after every client's packet was built this frame.
    edict* e = EDICT_NUM(i);
    e->v.effects = static_cast<float>(SaturateToInt(e->v.effects) & ~EF_MUZZLEFLASH);
  }
}
