// Server message handling: one server message read command by command, each
// applied to the client's state. Every index the message supplies is checked
// before it selects an entry of the client's tables.
#include "client/client_parse.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/client_input.h"
#include "client/client_main.h"
#include "client/client_tent.h"
#include "client/demo.h"
#include "client/screen.h"
#include "client/statusbar.h"
#include "client/view.h"
#include "core/args.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/hunk.h"
#include "core/msg.h"
#include "core/text.h"
#include "host/host.h"
#include "net/net.h"
#include "platform/ps2/cdaudio.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sound.h"
#include "platform/ps2/sys.h"
#include "render/efrag.h"
#include "render/model.h"
#include "render/particles.h"
#include "render/renderer.h"
#include "server/protocol.h"
#include "server/server.h"

// Model sync type whose animation starts at a random phase.
constexpr int SYNC_RANDOM = 1;
// Seconds of the platform clock between two keep-alives during a load.
constexpr float KEEPALIVE_INTERVAL = 5;
// CL_NewTranslation rewrites this many rows of the colour map; row r starts at vid.colour_map + r
// * 256.
constexpr int COLOUR_MAP_ROWS = 64;
// Each range is 16 entries wide and is filled from the same row's 16 entries of the chosen colour
// ramp.
constexpr int TOP_RANGE = 16;     // translation entries 16-31: the top colour
constexpr int BOTTOM_RANGE = 96;  // entries 96-111: the bottom colour

// cl_shownet 1 prints each message's length; 2 prints a separator line, then each command's name
// with its offset.
static float CL_ShowNet() { return cl_shownet.value; }

static void CL_ShowCommand(const char* name) {
  // The command byte has already been read, so message_read_position - 1 is the offset of that
  // byte.
  if (CL_ShowNet() == 2) Con_PrintFormatted("%3i:%s\n", message_read_position - 1, name);
}

// ---------------------------------------------------------------------------
// Entities

render_entity* CL_EntityNum(int number) {
  // A number outside 0 to MAX_CLIENT_ENTITIES - 1 is refused with Host_Error before any slot is
  // touched.
  if (number < 0 || number >= MAX_CLIENT_ENTITIES)
    Host_Error("CL_EntityNum: %i is an invalid number", number);
  // Raises the used count to cover number, giving each newly counted slot the default colour map:
  // with a count of 5 and number 7, slots 5, 6 and 7 are set and the count becomes 8.
  while (cl.entity_count <= number) {
    client_entities[cl.entity_count].colormap = vid.colour_map;
    cl.entity_count++;
  }
  return &client_entities[number];
}

// A field whose bit is clear takes the baseline's value, not the entity's last one, so each update
// describes the whole state rather than a change.
void CL_ParseModel(int bits) {
  if (cl_session.signon == CLIENT_SIGNONS - 1) {
    // The first update ends the sign-on.
    cl_session.signon = CLIENT_SIGNONS;
    CL_SignonReply();
  }

  // The command byte supplied the low flag bits; U_MOREBITS says a second byte follows and
  // supplies bits 8 to 15.
  if (bits & U_MOREBITS) bits |= MSG_ReadByte() << 8;
  const int number = (bits & U_LONGENTITY) ? MSG_ReadShort() : MSG_ReadByte();
  // Entity 0 is the world the renderer draws: an update would take its model away.
  if (!number) Host_Error("CL_ParseModel: entity 0 is the world");
  render_entity* entity = CL_EntityNum(number);

  // An entity whose message time is not the previous message's time missed that message, so there
  // is no earlier position to interpolate from.
  bool force = entity->message_time != cl.message_times[1];
  entity->message_time = cl.message_times[0];

  const int model_index = (bits & U_MODEL) ? MSG_ReadByte() : entity->baseline.model_index;
  if (model_index < 0 || model_index >= MAX_MODELS) Host_Error("CL_ParseModel: bad modnum");
  ::model* model = cl.model_precache[model_index];
  // A model change restarts the animation phase: a random-sync model gets rand() & 0x7FFF scaled
  // into 0 to 1 (16383 gives about 0.5); a null model forces a link.
  if (model != entity->model) {
    entity->model = model;
    if (model)
      entity->sync_base =
          model->sync_type == SYNC_RANDOM ? static_cast<float>(std::rand() & 0x7FFF) / 32767.0f : 0;
    else
      force = true;
  }

  entity->frame = (bits & U_FRAME) ? MSG_ReadByte() : entity->baseline.frame;

  const int colour_index = (bits & U_COLORMAP) ? MSG_ReadByte() : entity->baseline.colormap;
  // Index 0 selects the default map; 1 to maxclients selects that player's translation (3 selects
  // scores[2]); anything else is refused.
  if (!colour_index)
    entity->colormap = vid.colour_map;
  else if (colour_index > 0 && colour_index <= cl.maxclients)
    entity->colormap = &cl.scores[colour_index - 1].translation[0][0];
  else
    Host_Error("i >= cl.maxclients");

  entity->skin = (bits & U_SKIN) ? MSG_ReadByte() : entity->baseline.skin;
  entity->effects = (bits & U_EFFECTS) ? MSG_ReadByte() : entity->baseline.effects;

  // The current message's origin and angles move to the previous slot before the new ones are
  // read, so interpolation has the two latest positions.
  std::memcpy(entity->message_origins[1], entity->message_origins[0], sizeof(entity->message_origins[0]));
  std::memcpy(entity->message_angles[1], entity->message_angles[0], sizeof(entity->message_angles[0]));

  float* origin = entity->message_origins[0];
  float* angles = entity->message_angles[0];
  const entity_state& base = entity->baseline;
  // Origin and angle components interleave per axis in the wire order x, y, z; the reads must keep
  // that order.
  origin[0] = (bits & U_ORIGIN1) ? MSG_ReadCoordinate() : base.origin.x;
  angles[0] = (bits & U_ANGLE1) ? MSG_ReadAngle() : base.angles.x;
  origin[1] = (bits & U_ORIGIN2) ? MSG_ReadCoordinate() : base.origin.y;
  angles[1] = (bits & U_ANGLE2) ? MSG_ReadAngle() : base.angles.y;
  origin[2] = (bits & U_ORIGIN3) ? MSG_ReadCoordinate() : base.origin.z;
  angles[2] = (bits & U_ANGLE3) ? MSG_ReadAngle() : base.angles.z;

  // U_NOLERP only asks for a fresh link; unlike force below, it leaves the previous message
  // position in place.
  if (bits & U_NOLERP) entity->force_link = 1;

  // Both message slots and the displayed origin and angles take the new values, so interpolation
  // starts from the new place instead of sliding from a stale one.
  if (force) {
    for (int j = 0; j < 3; j++) {
      entity->message_origins[1][j] = entity->origin[j] = origin[j];
      entity->message_angles[1][j] = entity->angles[j] = angles[j];
    }
    entity->force_link = 1;
  }
}

// A model index read from a baseline body: a truncated message must not reach the
// precache table with -1.
static int CL_ReadModelIndex(const char* reader) {
  const int index = MSG_ReadByte();
  if (index < 0 || index >= MAX_MODELS) Host_Error("%s: bad modnum", reader);
  return index;
}

// Baselines and static entities share this layout: model, frame, colormap and skin bytes, then
// coordinate and angle for each axis.
static void CL_ReadBaselineBody(entity_state* state, const char* reader) {
  state->model_index = CL_ReadModelIndex(reader);
  state->frame = MSG_ReadByte();
  state->colormap = MSG_ReadByte();
  state->skin = MSG_ReadByte();
  state->origin.x = MSG_ReadCoordinate();
  state->angles.x = MSG_ReadAngle();
  state->origin.y = MSG_ReadCoordinate();
  state->angles.y = MSG_ReadAngle();
  state->origin.z = MSG_ReadCoordinate();
  state->angles.z = MSG_ReadAngle();
}

void CL_ReadEntityBaseline(render_entity* entity) {
  // Only the baseline is written; the entity's live fields come from it when CL_ParseModel next
  // applies an update.
  CL_ReadBaselineBody(&entity->baseline, "CL_ReadEntityBaseline");
}

void CL_ParseSpawnStatic() {
  // The static table only grows; its count is checked before a slot is taken.
  if (cl.static_count >= MAX_STATIC_ENTITIES) Host_Error("Too many static entities");
  render_entity* entity = &client_static_entities[cl.static_count++];
  // The slot may still hold a fragment list of an earlier level: start it clean.
  *entity = render_entity{};
  CL_ReadBaselineBody(&entity->baseline, "CL_ParseSpawnStatic");

  // The live fields are copied once from the baseline and are never interpolated; effects is not
  // in the baseline body, so it keeps the value of the freshly initialised slot.
  entity->model = cl.model_precache[entity->baseline.model_index];
  entity->frame = entity->baseline.frame;
  entity->skin = entity->baseline.skin;
  entity->effects = entity->baseline.effects;
  // A static entity always uses the default colour map, never a player's translation.
  entity->colormap = vid.colour_map;
  entity->origin[0] = entity->baseline.origin.x;
  entity->origin[1] = entity->baseline.origin.y;
  entity->origin[2] = entity->baseline.origin.z;
  entity->angles[0] = entity->baseline.angles.x;
  entity->angles[1] = entity->baseline.angles.y;
  entity->angles[2] = entity->baseline.angles.z;
  // Before any level there is no world to link it into.
  if (cl.world_model) R_LinkEntityFragments(entity);
}

// ---------------------------------------------------------------------------
// Sounds

vector3 CL_ReadPosition() {
  vector3 position;
  position.x = MSG_ReadCoordinate();
  position.y = MSG_ReadCoordinate();
  position.z = MSG_ReadCoordinate();
  return position;
}

// A sound index from the message; outside the table (a truncated message) it
// selects no sound.
static sound_effect* CL_SoundByIndex(int index) {
  if (index < 0 || index >= MAX_SOUNDS) return nullptr;
  return cl.sound_precache[index];
}

// Layout: mask byte, optional volume and attenuation bytes, a word packing entity and channel,
// sound index, then position. The attenuation byte is divided by 64 (64 gives 1.0) and the volume
// by 255 when passed on.
void CL_ParseStartSoundPacket() {
  const int mask = MSG_ReadByte();
  const int volume = (mask & SND_VOLUME) ? MSG_ReadByte() : DEFAULT_SOUND_PACKET_VOLUME;
  const float attenuation = (mask & SND_ATTENUATION) ? static_cast<float>(MSG_ReadByte()) / 64.0f
                                                     : DEFAULT_SOUND_PACKET_ATTENUATION;
  const int channel_word = MSG_ReadShort();
  // The entity is in bits 3 and up and the channel in the low three bits: a word of 0x52 gives
  // entity 10, channel 2.
  const int entity = ShiftRightArithmetic(channel_word, 3);
  const int channel = channel_word & 7;
  if (entity >= MAX_CLIENT_ENTITIES) Host_Error("CL_ParseStartSoundPacket: ent = %i", entity);
  const int index = MSG_ReadByte();
  const vector3 position = CL_ReadPosition();
  Sound_StartSound(entity, channel, CL_SoundByIndex(index), position, static_cast<float>(volume) / 255.0f,
                   attenuation);
}

void CL_ParseSpawnStaticSound() {
  const vector3 position = CL_ReadPosition();
  const int index = MSG_ReadByte();
  const int volume = MSG_ReadByte();
  const int attenuation = MSG_ReadByte();
  // Unlike a started sound, volume and attenuation are passed as raw byte values; any scaling is
  // Sound_StaticSound's.
  Sound_StaticSound(CL_SoundByIndex(index), position, static_cast<float>(volume),
                    static_cast<float>(attenuation));
}

// ---------------------------------------------------------------------------
// Client data

// Stores a statistic; the status bar is redrawn when it changed.
static void CL_SetStat(int index, int value) {
  // An unchanged value returns early, so resending the same statistic does not force a status-bar
  // redraw.
  if (cl.stats[index] == value) return;
  cl.stats[index] = value;
  StatusBar_MarkChanged();
}

void CL_ReadClientData(int bits) {
  // An optional field that is absent takes a default, not its earlier value: the standard view
  // height, and 0 for pitch, punch and velocity.
  cl.view_height = (bits & SU_VIEWHEIGHT) ? static_cast<float>(MSG_ReadChar()) : DEFAULT_VIEWHEIGHT;
  cl.ideal_pitch = (bits & SU_IDEALPITCH) ? static_cast<float>(MSG_ReadChar()) : 0;

  // The previous velocity is kept alongside the new one, as the entities keep two message origins.
  std::memcpy(cl.message_velocities[1], cl.message_velocities[0], sizeof(cl.message_velocities[0]));
  for (int j = 0; j < 3; j++) {
    cl.punch_angles[j] = (bits & (SU_PUNCH1 << j)) ? static_cast<float>(MSG_ReadChar()) : 0;
    // A velocity component is a signed byte in units of 16: a byte of -3 gives -48.
    cl.message_velocities[0][j] = (bits & (SU_VELOCITY1 << j)) ? static_cast<float>(MSG_ReadChar() * 16) : 0;
  }

  const int items = MSG_ReadLong();
  if (items != cl.items) {
    StatusBar_MarkChanged();
    // Gained items are bits set now and clear before: 0b1010 after 0b0010 gives 0b1000, so only
    // bit 3's pickup time is stamped with cl.time.
    const uint32_t gained = static_cast<uint32_t>(items) & ~static_cast<uint32_t>(cl.items);
    for (int bit = 0; bit < 32; bit++)
      if (gained & (1u << bit)) cl.item_pickup_times[bit] = static_cast<float>(cl.time);
    cl.items = items;
  }

  cl.on_ground = (bits & SU_ONGROUND) != 0;
  cl.in_water = (bits & SU_INWATER) != 0;

  // Written directly, not through CL_SetStat, so a weapon frame change alone does not mark the
  // status bar.
  cl.stats[STAT_WEAPONFRAME] = (bits & SU_WEAPONFRAME) ? MSG_ReadByte() : 0;
  CL_SetStat(STAT_ARMOR, (bits & SU_ARMOR) ? MSG_ReadByte() : 0);
  // The weapon statistic selects the view's model: it must index the table.
  const int weapon = (bits & SU_WEAPON) ? MSG_ReadByte() : 0;
  if (weapon < 0 || weapon >= MAX_MODELS) Host_Error("CL_ReadClientData: bad weapon model %i", weapon);
  CL_SetStat(STAT_WEAPON, weapon);
  // Health is a signed short; the ammo count and the four ammo kinds from STAT_SHELLS on are one
  // byte each, in message order.
  CL_SetStat(STAT_HEALTH, MSG_ReadShort());
  CL_SetStat(STAT_AMMO, MSG_ReadByte());
  for (int i = 0; i < 4; i++) CL_SetStat(STAT_SHELLS + i, MSG_ReadByte());

  const int active = MSG_ReadByte();
  // In the standard game the byte is stored as it is; otherwise it is a bit number turned into a
  // mask: 5 gives 1 << 5 = 32, and numbers outside 0 to 31 give 0.
  if (com_standard_game)
    CL_SetStat(STAT_ACTIVEWEAPON, active);
  else
    CL_SetStat(STAT_ACTIVEWEAPON, active >= 0 && active < 32 ? static_cast<int>(1u << active) : 0);
}

// ---------------------------------------------------------------------------
// Players

void CL_NewTranslation(int slot) {
  if (slot >= cl.maxclients) Host_Error("CL_NewTranslation: slot > cl.maxclients");
  scoreboard_entry* score = &cl.scores[slot];
  // The full copy keeps every entry outside the two ranges as in the default map.
  std::memcpy(score->translation, vid.colour_map, sizeof(score->translation));
  // The high nibble is the top colour and the low nibble the bottom, each made the start of a
  // 16-entry ramp: colours 0x3B give top 0x30 (48) and bottom 0xB0 (176).
  const int top = score->colours & 0xF0;
  const int bottom = (score->colours & 15) << 4;
  for (int row = 0; row < COLOUR_MAP_ROWS; row++) {
    const byte* source = vid.colour_map + row * 256;
    byte* destination = score->translation[row];
    for (int j = 0; j < 16; j++) {
      // A ramp starting at 128 or above is copied in reverse order, source[start + 15 - j]; lower
      // ramps are copied forward.
      destination[TOP_RANGE + j] = top < 128 ? source[top + j] : source[top + 15 - j];
      destination[BOTTOM_RANGE + j] = bottom < 128 ? source[bottom + j] : source[bottom + 15 - j];
    }
  }
}

// A player slot from the message; outside the game's slots the message is refused.
static int CL_ReadSlot(const char* command) {
  // The status bar is marked for redraw for each scoreboard command, before the slot byte is read.
  StatusBar_MarkChanged();
  const int slot = MSG_ReadByte();
  if (slot < 0 || slot >= cl.maxclients) Host_Error("CL_ParseServerMessage: %s > MAX_SCOREBOARD", command);
  return slot;
}

// ---------------------------------------------------------------------------
// Server information

float last_keepalive;

void CL_KeepaliveMessage() {
  // With a local server or during demo playback nothing is drained, saved or sent.
  if (sv.active || cl_session.demo_playback) return;

  // The outer parse goes on reading this message afterwards: keep it aside.
  static byte saved[NETWORK_MESSAGE_SIZE];
  // CL_GetMessage below reads into this same network_message, so its header, read position, error
  // flag and up to NETWORK_MESSAGE_SIZE bytes are kept and put back after the loop.
  const sizebuf saved_header = network_message;
  const int saved_position = message_read_position;
  const int saved_bad_read = message_bad_read;
  const int length =
      network_message.length < NETWORK_MESSAGE_SIZE ? network_message.length : NETWORK_MESSAGE_SIZE;
  std::memcpy(saved, network_message.data, static_cast<size_t>(length));

  // Drains waiting messages until CL_GetMessage returns 0; a reliable message (1), any other
  // result than 2, or a datagram that is not a single nop command is an error.
  for (;;) {
    const int result = CL_GetMessage();
    if (!result) break;
    if (result == 1) Host_Error("CL_KeepaliveMessage: received a message");
    if (result != 2) Host_Error("CL_KeepaliveMessage: CL_GetMessage failed");
    if (network_message.length < 1 || network_message.data[0] != svc_nop)
      Host_Error("CL_KeepaliveMessage: datagram wasn't a nop");
  }

  network_message = saved_header;
  std::memcpy(network_message.data, saved, static_cast<size_t>(length));
  message_read_position = saved_position;
  message_bad_read = saved_bad_read;

  const float now = Sys_ReadClock();
  // Keep-alives are rate-limited by the platform clock: 3 seconds after the last one nothing is
  // sent; at 5 or more a nop is sent and the timer restarts.
  if (now - last_keepalive < KEEPALIVE_INTERVAL) return;
  last_keepalive = now;
  Con_PrintFormatted("--> client to server keepalive\n");
  MSG_WriteByte(&cl_session.message, clc_nop);
  NET_SendMessage(cl_session.connection, &cl_session.message);
  SZ_Clear(&cl_session.message);
}

// Reads precache names until an empty one; 0 when there were too many.
static int CL_ReadPrecacheNames(char (*names)[PRECACHE_NAME_SIZE], int* count, const char* overflow) {
  *count = 1;
  // Entry 0 is never filled; names go in from index 1, matching the indices the server uses later.
  // Names a, b and then an empty one leave count 3.
  for (;;) {
    const char* name = MSG_ReadString();
    if (!name[0]) return 1;
    if (*count == MAX_MODELS) {
      Con_PrintFormatted("%s", overflow);
      return 0;
    }
    // Longer names than a list entry holds are cut; this server never sends them.
    COM_CopyStringBounded(names[*count], name, PRECACHE_NAME_SIZE - 1);
    // The copy is given one byte less than the entry and the last byte is set to 0, so each entry
    // ends with a NUL.
    names[*count][PRECACHE_NAME_SIZE - 1] = 0;
    (*count)++;
  }
}

int CL_ParseServerInfo() {
  static char model_names[MAX_MODELS][PRECACHE_NAME_SIZE];
  static char sound_names[MAX_SOUNDS][PRECACHE_NAME_SIZE];

  Con_DeveloperPrint("Serverinfo packet received.\n");
  // The state is cleared before anything is checked, so a load that fails below leaves the client
  // cleared rather than at the old level.
  CL_ClearClientState();

  const int protocol = MSG_ReadLong();
  if (protocol != PROTOCOL_VERSION) {
    Con_PrintFormatted("Server returned version %i, not %i", protocol, PROTOCOL_VERSION);
    return 0;
  }

  // Kept only once it is good: the scoreboard slots are checked against it.
  const int maxclients = MSG_ReadByte();
  if (maxclients < 1 || maxclients > HOST_MAX_CLIENTS) {
    Con_PrintFormatted("Bad maxclients (%u) from server\n", static_cast<unsigned>(maxclients));
    return 0;
  }
  // Every scoreboard slot check, in CL_ReadSlot and in CL_ParseModel's colormap test, is bounded
  // by this value; the array is sized to it.
  cl.maxclients = maxclients;
  cl.scores = static_cast<scoreboard_entry*>(
      Hunk_Alloc(cl.maxclients * static_cast<int>(sizeof(scoreboard_entry)), "scores"));

  cl.game_type = MSG_ReadByte();
  COM_CopyStringBounded(cl.level_name, MSG_ReadString(), LEVEL_NAME_LENGTH - 1);
  cl.level_name[LEVEL_NAME_LENGTH - 1] = 0;

  // A bar drawn with the console font's line pieces, then the level's title.
  char bar[40];
  // One character, 35 repeats of another, one more, then the NUL: 38 of the 40 bytes are used.
  int at = 0;
  bar[at++] = 29;
  for (int i = 0; i < 35; i++) bar[at++] = 30;
  bar[at++] = 31;
  bar[at] = 0;
  Con_PrintFormatted("\n\n%s\n\n", bar);
  Con_PrintFormatted("%c%s\n", 2, cl.level_name);

  int model_count = 0;
  if (!CL_ReadPrecacheNames(model_names, &model_count, "Server sent too many model precaches\n")) return 0;
  // Both lists are read in full first; Mod_KeepByName runs over every model name and
  // Sound_TouchSound over every sound name before any model is loaded.
  for (int i = 1; i < model_count; i++) Mod_KeepByName(model_names[i]);

  int sound_count = 0;
  if (!CL_ReadPrecacheNames(sound_names, &sound_count, "Server sent too many sound precaches\n")) return 0;
  for (int i = 1; i < sound_count; i++) Sound_TouchSound(sound_names[i]);

  for (int i = 1; i < model_count; i++) {
    cl.model_precache[i] = Mod_FindAndLoad(model_names[i], 0);
    // A missing model ends the load with 0; after each model found, CL_KeepaliveMessage runs so a
    // long load keeps the connection alive.
    if (!cl.model_precache[i]) {
      Con_PrintFormatted("Model %s not found\n", model_names[i]);
      return 0;
    }
    CL_KeepaliveMessage();
  }

  Sound_BeginPrecache();
  for (int i = 1; i < sound_count; i++) {
    // The result is not checked, so unlike a model a sound never stops the load; loading is
    // bracketed by the begin and end precache calls.
    cl.sound_precache[i] = Sound_PrecacheSound(sound_names[i]);
    CL_KeepaliveMessage();
  }
  Sound_EndPrecache();

  // Index 1 holds the first name the server sent, which is the world.
  cl.world_model = cl.model_precache[1];
  if (!cl.world_model || cl.world_model->kind != MODEL_BRUSH) {
    // The renderer cannot prepare a level without a brush world.
    Con_PrintFormatted("Server sent no world model\n");
    cl.world_model = nullptr;
    return 0;
  }
  // Entity 0 carries the world model for the renderer; CL_ParseModel refuses updates to entity 0
  // so nothing replaces it.
  client_entities[0].model = cl.world_model;
  R_PrepareNewMap();
  Hunk_Check();
  host_globals.noclip = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// The message loop

// A text the view and screen show, read from the message.
static void CL_StartCentredText(const char* text) { SCR_StartCenterPrint(text); }

byte CL_MusicTrack() {
  // A demo being recorded or played may force its own track over the level's.
  const bool demo = cl_session.demo_playback || cl_session.demo_recording;
  const bool forced = demo && cl_session.forced_cd_track != -1;
  // A forced track of -1 means none: recording with -1 plays cl.cd_track, while a forced 7 plays
  // track 7.
  return static_cast<byte>(forced ? cl_session.forced_cd_track : cl.cd_track);
}

static void CL_StartIntermission(int kind) {
  cl.intermission = kind;
  // The callers pass 1 for an intermission, 2 for a finale and 3 for a cutscene; the completion
  // time is cl.time turned into an int by SaturateToInt.
  cl.completed_time = SaturateToInt(cl.time);
  vid.recalc_view = 1;
}

// A byte of -1 (no more data) ends the message, a byte with U_SIGNAL set is a fast entity update,
// and any other byte is a server command.
void CL_ParseServerMessage() {
  if (CL_ShowNet() == 1)
    Con_PrintFormatted("%i ", network_message.length);
  else if (CL_ShowNet() == 2)
    Con_PrintFormatted("------------------\n");

  // on_ground is cleared for each message and is set again only if the message carries client
  // data.
  cl.on_ground = 0;
  MSG_StartReading();

  for (;;) {
    // Checked before each command, so a read past the end in the previous command's body stops the
    // parse.
    if (message_bad_read) Host_Error("CL_ParseServerMessage: Bad server message");

    const int command = MSG_ReadByte();
    if (command == -1) {
      CL_ShowCommand("END OF MESSAGE");
      return;
    }
    if (command & U_SIGNAL) {
      CL_ShowCommand("fast update");
      // The mask removes the signal bit and keeps the low seven flag bits: command 0x83 gives bits
      // 0x03.
      CL_ParseModel(command & 0x7F);
      continue;
    }
    // A byte at or past SVC_COUNT is refused before it can index svc_names.
    if (command >= SVC_COUNT) Host_Error("CL_ParseServerMessage: Illegible server message\n");
    CL_ShowCommand(svc_names[command]);

    switch (command) {
      case svc_nop: break;

      case svc_disconnect: Host_EndGame("Server disconnected\n");

      case svc_updatestat: {
        const int index = MSG_ReadByte();
        if (index < 0 || index >= MAX_STATS) Host_Error("svc_updatestat: %i is invalid", index);
        // Written directly, not through CL_SetStat, so this change does not mark the status bar.
        cl.stats[index] = MSG_ReadLong();
        break;
      }

      case svc_version: {
        const int protocol = MSG_ReadLong();
        if (protocol != PROTOCOL_VERSION)
          Host_Error("CL_ParseServerMessage: Server is protocol %i instead of %i\n", protocol,
                     PROTOCOL_VERSION);
        break;
      }

      case svc_setview: {
        // The view and status bar index the entities with it: refuse a bad one here.
        const int entity = MSG_ReadShort();
        if (entity < 0 || entity >= MAX_CLIENT_ENTITIES)
          Host_Error("CL_ParseServerMessage: svc_setview %i is an invalid entity", entity);
        cl.view_entity = entity;
        break;
      }

      case svc_sound: CL_ParseStartSoundPacket(); break;

      case svc_time: {
        // An infinite time would hold the client clock for ever, and a demo would read
        // no later block.
        const float time = MSG_ReadFloat();
        if (!std::isfinite(time)) Host_Error("CL_ParseServerMessage: svc_time is not a finite number");
        // The two latest times shift down, giving CL_ParseModel the previous time it compares
        // against.
        cl.message_times[1] = cl.message_times[0];
        cl.message_times[0] = static_cast<double>(time);
        break;
      }

      case svc_print: Con_PrintFormatted("%s", MSG_ReadString()); break;

      // The text goes into the command buffer and runs later as console commands.
      case svc_stufftext: Cbuf_AddText(MSG_ReadString()); break;

      case svc_setangle:
        for (int i = 0; i < 3; i++) cl.view_angles[i] = MSG_ReadAngle();
        break;

      case svc_serverinfo:
        // A level that failed to load leaves the rest of the message unread: its
        // bytes belong to the server information and are no commands.
        if (!CL_ParseServerInfo()) return;
        vid.recalc_view = 1;
        break;

      case svc_lightstyle: {
        const int style = MSG_ReadByte();
        if (style < 0 || style >= MAX_LIGHTSTYLES) Host_Error("svc_lightstyle > MAX_LIGHTSTYLES");
        // A longer pattern than the map holds is cut.
        light_style* target = &client_light_styles[style];
        COM_CopyStringBounded(target->map, MSG_ReadString(), LIGHT_STYLE_LENGTH - 1);
        target->map[LIGHT_STYLE_LENGTH - 1] = 0;
        // The length is taken from the stored text, which may have been cut.
        target->length = COM_StringLength(target->map);
        break;
      }

      case svc_updatename: {
        const int slot = CL_ReadSlot("svc_updatename");
        scoreboard_entry* score = &cl.scores[slot];
        COM_CopyStringBounded(score->name, MSG_ReadString(), SCOREBOARD_NAME_LENGTH - 1);
        score->name[SCOREBOARD_NAME_LENGTH - 1] = 0;
        break;
      }

      case svc_updatefrags: {
        const int slot = CL_ReadSlot("svc_updatefrags");
        cl.scores[slot].frags = MSG_ReadShort();
        break;
      }

      case svc_clientdata: CL_ReadClientData(MSG_ReadShort()); break;

      case svc_stopsound: {
        const int word = MSG_ReadShort();
        // The word packs entity and channel in the same way as the sound packet.
        Sound_StopSound(ShiftRightArithmetic(word, 3), word & 7);
        break;
      }

      case svc_updatecolors: {
        const int slot = CL_ReadSlot("svc_updatecolors");
        cl.scores[slot].colours = MSG_ReadByte();
        CL_NewTranslation(slot);
        break;
      }

      case svc_particle: R_ParticleEffectMessage(); break;

      case svc_damage: {
        View_ParseDamage();
        break;
      }

      case svc_spawnstatic: CL_ParseSpawnStatic(); break;

      // CL_EntityNum refuses an out-of-range number and extends the used count up to this one.
      case svc_spawnbaseline: CL_ReadEntityBaseline(CL_EntityNum(MSG_ReadShort())); break;

      case svc_temp_entity: CL_ParseTEnt(); break;

      case svc_setpause:
        cl.paused = MSG_ReadByte();
        if (cl.paused)
          CDAudio_Pause();
        else
          CDAudio_Resume();
        break;

      case svc_signonnum: {
        const int step = MSG_ReadByte();
        // Steps must rise: a repeated or lower step is refused, and each step accepted is answered
        // through CL_SignonReply.
        if (step <= cl_session.signon) Host_Error("Received signon %i when at %i", step, cl_session.signon);
        cl_session.signon = step;
        CL_SignonReply();
        break;
      }

      case svc_centerprint: CL_StartCentredText(MSG_ReadString()); break;

      // Incremented directly, without marking the status bar.
      case svc_killedmonster: cl.stats[STAT_MONSTERS]++; break;

      case svc_foundsecret: cl.stats[STAT_SECRETS]++; break;

      case svc_spawnstaticsound: CL_ParseSpawnStaticSound(); break;

      case svc_intermission: CL_StartIntermission(1); break;

      case svc_finale:
        CL_StartIntermission(2);
        CL_StartCentredText(MSG_ReadString());
        break;

      case svc_cdtrack:
        cl.cd_track = MSG_ReadByte();
        cl.loop_track = MSG_ReadByte();
        // CL_MusicTrack may return a demo's forced track instead of the one just read; loop_track
        // is stored but this call passes 1.
        CDAudio_Play(CL_MusicTrack(), 1);
        break;

      // The sell-screen command runs the help command as a console line.
      case svc_sellscreen: Cmd_ExecuteLine("help", command_source); break;

      case svc_cutscene:
        CL_StartIntermission(3);
        CL_StartCentredText(MSG_ReadString());
        break;

      default:  // svc_bad and the obsolete svc_spawnbinary
        Host_Error("CL_ParseServerMessage: Illegible server message\n");
    }
  }
}
