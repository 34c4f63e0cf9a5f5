// The client's core: its variables and commands, clearing for a new level, the
// connection to a server, the sign-on replies, the attract loop of demos, dynamic
// lights, interpolation and relinking of the entities, and the frame's read from
// and write to the server.
#include "client/client_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/client_input.h"
#include "client/client_parse.h"
#include "client/client_tent.h"
#include "client/demo.h"
#include "client/screen.h"
#include "client/view.h"
#include "core/cache.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "core/sizebuf.h"
#include "core/text.h"
#include "host/host.h"
#include "net/net.h"
#include "platform/ps2/input.h"
#include "platform/ps2/sound.h"
#include "platform/ps2/sys.h"
#include "render/efrag.h"
#include "render/model.h"
#include "render/particles.h"
#include "server/server.h"

// The client variables, registered in this order.
console_variable cl_name{"_cl_name", "player", 1};
console_variable cl_color{"_cl_color", "0", 1};
console_variable cl_upspeed{"cl_upspeed", "200"};
console_variable cl_forwardspeed{"cl_forwardspeed", "200", 1};
console_variable cl_backspeed{"cl_backspeed", "200", 1};
console_variable cl_sidespeed{"cl_sidespeed", "350"};
console_variable cl_movespeedkey{"cl_movespeedkey", "2.0"};
console_variable cl_yawspeed{"cl_yawspeed", "140"};
console_variable cl_pitchspeed{"cl_pitchspeed", "150"};
console_variable cl_anglespeedkey{"cl_anglespeedkey", "1.5"};
console_variable cl_shownet{"cl_shownet", "0"};
console_variable cl_nolerp{"cl_nolerp", "0"};
console_variable lookspring{"lookspring", "0", 1};
console_variable lookstrafe{"lookstrafe", "0", 1};
console_variable sensitivity{"sensitivity", "3", 1};
console_variable m_pitch{"m_pitch", "0.022", 1};
console_variable m_yaw{"m_yaw", "0.022", 1};
console_variable m_forward{"m_forward", "1", 1};
console_variable m_side{"m_side", "0.8", 1};

// Registered in this order by CL_Initialize. The static_assert below ties the list to the nineteen
// variables declared above, so a new variable needs both an entry and a new count.
static console_variable* const client_variables[] = {
    &cl_name,      &cl_color,        &cl_upspeed,  &cl_forwardspeed, &cl_backspeed,
    &cl_sidespeed, &cl_movespeedkey, &cl_yawspeed, &cl_pitchspeed,   &cl_anglespeedkey,
    &cl_shownet,   &cl_nolerp,       &lookspring,  &lookstrafe,      &sensitivity,
    &m_pitch,      &m_yaw,           &m_forward,   &m_side,
};
static_assert(countof(client_variables) == 19);

// The spawn request is formatted into a buffer of this size before it is queued.
constexpr int SIGNON_TEXT_SIZE = 8192;

// Rotating models turn this many degrees a second, all in step.
constexpr float ROTATION_SPEED = 100;

// Allocates the reliable message buffer of CLIENT_MESSAGE_SIZE bytes before anything can queue
// into it. It then registers the input commands, the temp-entity sounds, the variables and the
// client's console commands.
void CL_Initialize() {
  SZ_Allocate(&cl_session.message, CLIENT_MESSAGE_SIZE);
  CL_RegisterInputCommands();
  CL_PrecacheTempEntitySounds();
  for (console_variable* variable : client_variables) Cvar_RegisterVariable(variable);
  Cmd_AddCommand("entities", CL_Entities_f);
  Cmd_AddCommand("disconnect", CL_Disconnect_f);
  Cmd_AddCommand("record", CL_Record_f);
  Cmd_AddCommand("stop", CL_Stop_f);
  Cmd_AddCommand("playdemo", CL_PlayDemo_f);
  Cmd_AddCommand("timedemo", CL_TimeDemo_f);
}

void CL_ClearClientState() {
  // Level memory is reset here only when no local server is running.
  if (!sv.active) Host_ResetLevelMemory();

  // Zeroing cl also zeroes move_count, so the first moves of the new level are held back again. It
  // zeroes free_efrags too, which is rebuilt below.
  std::memset(&cl, 0, sizeof(cl));
  SZ_Clear(&cl_session.message);
  std::memset(client_efrag_pool, 0, sizeof(client_efrag_pool));
  std::memset(client_entities, 0, sizeof(client_entities));
  std::memset(client_dynamic_lights, 0, sizeof(client_dynamic_lights));
  std::memset(client_light_styles, 0, sizeof(client_light_styles));
  std::memset(client_temp_entities, 0, sizeof(client_temp_entities));
  std::memset(client_beams, 0, sizeof(client_beams));
  // A centred message or a damage kick of the last level (a demo that ended, a
  // game that failed) does not carry into this one.
  center_time_left = 0;
  view_damage_time = 0;

  // Threads the zeroed pool into a free list through entity_next: the head is entry 0, each entry
  // points to the next, and entry 639 ends the list with null.
  cl.free_efrags = client_efrag_pool;
  for (int i = 0; i < MAX_EFRAGS - 1; i++) client_efrag_pool[i].entity_next = &client_efrag_pool[i + 1];
  client_efrag_pool[MAX_EFRAGS - 1].entity_next = nullptr;
}

void CL_EstablishConnection(const char* host) {
  // Ignored on a dedicated host and while a demo plays; otherwise any current connection or demo
  // is left first.
  if (cl_session.state == CONNECTION_DEDICATED || cl_session.demo_playback) return;

  CL_DisconnectFromServer();
  if (NET_IsPlayingBack()) {
    // The recording holds the server's side of the game, the local client's
    // messages included: replaying them needs no client, and a failed connect
    // would shut the replayed server down.
    Con_PrintFormatted("Playback: the local client stays disconnected\n");
    return;
  }
  // A null socket ends in Host_Error, so the state below is set only after a connection. A
  // demo_number of -1 keeps the attract loop from starting another demo.
  cl_session.connection = NET_ConnectToHost(host);
  if (!cl_session.connection) Host_Error("CL_Connect: connect failed\n");
  Con_DeveloperPrint("CL_EstablishConnection: connected to %s\n", host);

  cl_session.demo_number = -1;
  cl_session.state = CONNECTION_CONNECTED;
  cl_session.signon = 0;
}

// Can be called in any state: sounds always stop, and the playback, timedemo and sign-on fields
// are reset at the end whichever branch ran.
void CL_DisconnectFromServer() {
  Sound_StopAllSounds(1);

  if (cl_session.demo_playback) {
    CL_StopDemoPlayback();
  } else if (cl_session.state == CONNECTION_CONNECTED) {
    CL_StopRecording();
    Con_DeveloperPrint("Sending clc_disconnect\n");
    // Anything still queued is dropped so the disconnect goes out alone. The buffer is cleared
    // again afterwards so nothing of it carries into the next connection.
    SZ_Clear(&cl_session.message);
    MSG_WriteByte(&cl_session.message, clc_disconnect);
    NET_SendUnreliable(cl_session.connection, &cl_session.message);
    SZ_Clear(&cl_session.message);
    NET_CloseKSocket(cl_session.connection);
    cl_session.connection = nullptr;
    cl_session.state = CONNECTION_DISCONNECTED;
    if (sv.active) Host_ShutdownServer(0);
  }

  cl_session.demo_playback = 0;
  cl_session.time_demo = 0;
  cl_session.signon = 0;
}

// Also shuts down a local server when CL_DisconnectFromServer did not, as when not connected or
// during demo playback.
void CL_Disconnect_f() {
  CL_DisconnectFromServer();
  if (sv.active) Host_ShutdownServer(0);
}

int CL_QueueServerCommand(const char* text) {
  sizebuf* message = &cl_session.message;
  // Counts the code byte, the text and one byte more for the string's end. Example: "begin" needs
  // 1 + 5 + 1 = 7 bytes.
  const int needed = 1 + COM_StringLength(text) + 1;
  if (message->length + needed > message->capacity) {
    // The reliable message is small; a line that does not fit now is refused
    // rather than ending the program or cutting it.
    Con_PrintFormatted("Command too long for the server message, not sent\n");
    return 0;
  }
  MSG_WriteByte(message, clc_command);
  MSG_WriteString(message, text);
  return 1;
}

void CL_SignonReply() {
  Con_DeveloperPrint("CL_SignonReply: %i\n", cl_session.signon);

  // Answers the sign-on step the server has reached. Each step queues its command into the
  // reliable message, which CL_WriteToServer later sends.
  switch (cl_session.signon) {
    case 1: CL_QueueServerCommand("prespawn"); break;

    case 2: {
      CL_QueueServerCommand(COM_Format("name \"%s\"\n", cl_name.text));
      // The colour value is split into two nibbles: 77 (0x4D) sends top 4 and bottom 13.
      const int colours = SaturateToInt(static_cast<double>(cl_color.value));
      CL_QueueServerCommand(COM_Format("color %i %i\n", colours >> 4, colours & 15));
      static char text[SIGNON_TEXT_SIZE];
      std::snprintf(text, sizeof(text), "spawn %s", cl_session.spawn_parameters);
      // The spawn request must reach the server for the sign-on to go on: spawn
      // parameters longer than the message holds are cut to what fits.
      const int room = cl_session.message.capacity - cl_session.message.length - 2;
      // With no room left the text is not cut, and CL_QueueServerCommand then refuses it.
      if (room > 0 && COM_StringLength(text) > room) {
        Con_PrintFormatted("Spawn parameters too long, cut to fit the server message\n");
        text[room] = 0;
      }
      CL_QueueServerCommand(text);
      break;
    }

    case 3:
      // Step 3 also reports the cache's free space; step 4 only takes the loading screen down and
      // queues nothing.
      CL_QueueServerCommand("begin");
      Cache_ReportFree();
      break;

    case 4: SCR_EndLoadingScreen(); break;

    default: break;
  }
}

// Queues the next listed demo ahead of any buffered text and advances the index. Past the end or
// at an empty name it wraps to entry 0. Example: with two names and demo_number 2, it wraps, plays
// entry 0 and leaves demo_number at 1.
void CL_PlayNextDemo() {
  if (cl_session.demo_number == -1) return;

  // The list is looked at before the loading screen goes up: with nothing to play,
  // no load follows to take the screen down again.
  if (cl_session.demo_number >= MAX_DEMOS || !cl_session.demo_names[cl_session.demo_number][0]) {
    cl_session.demo_number = 0;
    // An empty first name turns the loop off, which CL_PlayNextDemoOrDisconnect reads as the sign
    // to disconnect.
    if (!cl_session.demo_names[0][0]) {
      Con_PrintFormatted("No demos listed with startdemos\n");
      cl_session.demo_number = -1;
      return;
    }
  }
  SCR_BeginLoadingScreen();
  Cbuf_PrependText(COM_Format("playdemo %s\n", cl_session.demo_names[cl_session.demo_number]));
  cl_session.demo_number++;
}

void CL_PlayNextDemoOrDisconnect() {
  CL_PlayNextDemo();
  if (cl_session.demo_number == -1) CL_DisconnectFromServer();
}

// ---------------------------------------------------------------------------
// Dynamic lights

dynamic_light* CL_AllocateDynamicLight(int32_t key) {
  // The slot is chosen by three rules in order: first the light with the same nonzero key, then
  // the first light whose die_time has passed, and otherwise slot 0 is taken over. Key 0 never
  // matches a slot. The chosen slot is zeroed before its key is set.
  dynamic_light* light = nullptr;
  if (key) {
    for (dynamic_light& candidate : client_dynamic_lights) {
      if (candidate.key == key) {
        light = &candidate;
        break;
      }
    }
  }
  if (!light) {
    for (dynamic_light& candidate : client_dynamic_lights) {
      if (static_cast<double>(candidate.die_time) < cl.time) {
        light = &candidate;
        break;
      }
    }
  }
  if (!light) light = &client_dynamic_lights[0];

  *light = dynamic_light{};
  light->key = key;
  return light;
}

void CL_DecayDynamicLights() {
  // Elapsed client time of this frame. Example: a decay of 300 over 0.1 s takes 30 from the
  // radius, never going below 0.
  const float time = static_cast<float>(cl.time - cl.old_time);
  for (dynamic_light& light : client_dynamic_lights) {
    if (static_cast<double>(light.die_time) < cl.time || !light.radius) continue;
    light.radius -= time * light.decay;
    if (light.radius < 0) light.radius = 0;
  }
}

// ---------------------------------------------------------------------------
// Interpolation and relinking

float CL_ComputeLerpFraction() {
  // Returns where cl.time lies between the two newest message times, 0 at the older and 1 at the
  // newer. With no span, cl_nolerp, timedemo or a local server, the time snaps to the newest
  // message and 1 is returned.
  float span = static_cast<float>(cl.message_times[0] - cl.message_times[1]);
  if (!span || cl_nolerp.value || cl_session.time_demo || sv.active) {
    cl.time = cl.message_times[0];
    return 1;
  }
  // A longer span moves the older time forward, so interpolation covers at most
  // CLIENT_MAX_LERP_SPAN.
  if (span > CLIENT_MAX_LERP_SPAN) {
    cl.message_times[1] = cl.message_times[0] - static_cast<double>(CLIENT_MAX_LERP_SPAN);
    span = CLIENT_MAX_LERP_SPAN;
  }
  // Example: older 10.0, newer 10.1 and cl.time 10.05 give 0.5.
  const float fraction = static_cast<float>((cl.time - cl.message_times[1]) / static_cast<double>(span));
  // Outside 0 to 1 the result is clamped. Only beyond a 0.01 margin is cl.time itself pulled to
  // the nearer message time.
  if (fraction < 0) {
    if (fraction < -0.01f) cl.time = cl.message_times[1];
    return 0;
  }
  if (fraction > 1) {
    if (fraction > 1.01f) cl.time = cl.message_times[0];
    return 1;
  }
  return fraction;
}

// The change from the older to the newer angle, taken the short way round.
static float CL_AngleDelta(float newer, float older) {
  // Example: newer 350 and older 10 give 340, which becomes -20.
  float delta = newer - older;
  if (delta > 180)
    delta -= 360;
  else if (delta < -180)
    delta += 360;
  return delta;
}

// A light of an entity's effect, keyed by its number.
static void CL_EntityLight(int number, const vector3& origin, float radius, double die_time,
                           float minimum_light) {
  // Keyed by entity number, so the same entity reuses its slot every frame instead of filling the
  // array.
  dynamic_light* light = CL_AllocateDynamicLight(number);
  light->origin = origin;
  light->radius = radius;
  light->minimum_light = minimum_light;
  light->die_time = static_cast<float>(die_time);
}

static vector3 CL_Vector(const float v[3]) { return vector3{v[0], v[1], v[2]}; }

// Lights of the entity's effect bits; each uses the entity's key, so a later one
// replaces an earlier one.
static void CL_EntityEffects(int number, render_entity* entity) {
  // The muzzle flash sits 16 units above the origin and 18 along the facing, with a radius of 200
  // plus 0 to 31 at random, and lasts 0.1 s. Bright and dim lights last 0.001 s, so they stay lit
  // only while relinked each frame.
  const vector3 origin = CL_Vector(entity->origin);
  if (entity->effects & EF_BRIGHTFIELD) R_ParticleHalo(entity);
  if (entity->effects & EF_MUZZLEFLASH) {
    vector3 forward, right, up;
    AnglesToVectors(CL_Vector(entity->angles), forward, right, up);
    vector3 at{origin.x, origin.y, origin.z + 16};
    VectorMultiplyAdd(at, 18, forward, at);
    CL_EntityLight(number, at, static_cast<float>(200 + (std::rand() & 31)), cl.time + 0.1, 32);
  }
  if (entity->effects & EF_BRIGHTLIGHT) {
    const vector3 at{origin.x, origin.y, origin.z + 16};
    CL_EntityLight(number, at, static_cast<float>(400 + (std::rand() & 31)), cl.time + 0.001, 0);
  }
  if (entity->effects & EF_DIMLIGHT)
    CL_EntityLight(number, origin, static_cast<float>(200 + (std::rand() & 31)), cl.time + 0.001, 0);
}

// Model flags that relinking reads.
constexpr int MODEL_FLAG_ROCKET = 1;
constexpr int MODEL_FLAG_ROTATE = 8;

// The trail from the old to the new origin, by the first model flag set.
static void CL_EntityTrail(int number, const render_entity* entity, const vector3& old_origin) {
  // The table is searched in order and only the first matching flag draws a trail. Example: flags
  // 1 | 4 match flag 4 first and draw kind 2.
  const int flags = entity->model->flags;
  // The trail's kind by the first of the model's trail flags that is set.
  static constexpr struct {
    int flag, kind;
  } trails[] = {{4, 2}, {0x20, 4}, {0x10, 3}, {0x40, 5}, {1, 0}, {2, 1}, {0x80, 6}};
  for (const auto& trail : trails) {
    if (flags & trail.flag) {
      vector3 start = old_origin;
      R_TrailParticles(start, CL_Vector(entity->origin), trail.kind);
      break;
    }
  }
  // The rocket flag's light is added only when none of the first four table flags is set. Example:
  // flags of 1 alone draw trail kind 0 plus a light of radius 200 lasting 0.01 s.
  if ((flags & MODEL_FLAG_ROCKET) && !(flags & (4 | 0x20 | 0x10 | 0x40)))
    CL_EntityLight(number, CL_Vector(entity->origin), 200, cl.time + 0.01, 0);
}

void CL_LinkVisibleEntities() {
  const float fraction = CL_ComputeLerpFraction();
  client_visible_entity_count = 0;

  // Velocity uses the same fraction as the entities. Example: older 0, newer 100 and fraction 0.5
  // give 50.
  for (int j = 0; j < 3; j++)
    cl.velocity[j] =
        cl.message_velocities[1][j] + fraction * (cl.message_velocities[0][j] - cl.message_velocities[1][j]);

  if (cl_session.demo_playback) {
    for (int j = 0; j < 3; j++)
      cl.view_angles[j] =
          cl.message_view_angles[1][j] +
          fraction * CL_AngleDelta(cl.message_view_angles[0][j], cl.message_view_angles[1][j]);
  }

  // One angle shared by every rotating model, so they all face the same way.
  const float rotation = WrapAngle360(static_cast<float>(ROTATION_SPEED * cl.time));
  const bool chase = Cvar_GetValue("chase_active") != 0;

  for (int i = 1; i < cl.entity_count; i++) {
    render_entity* entity = &client_entities[i];
    if (!entity->model) {
      // An empty slot still marked for relinking has its leaf fragments removed.
      if (entity->force_link) R_UnlinkEntityFragments(entity);
      continue;
    }
    if (entity->message_time != cl.message_times[0]) {
      // With the slot emptied, the next frame takes the branch above for it.
      entity->model = nullptr;  // the newest message did not mention it
      continue;
    }

    // The origin before this frame's move, used as the start of the trail.
    const vector3 old_origin = CL_Vector(entity->origin);
    // A forced link places the entity at its newest message values without interpolation.
    if (entity->force_link) {
      for (int j = 0; j < 3; j++) {
        entity->origin[j] = entity->message_origins[0][j];
        entity->angles[j] = entity->message_angles[0][j];
      }
    } else {
      float f = fraction;
      float delta[3];
      for (int j = 0; j < 3; j++) {
        delta[j] = entity->message_origins[0][j] - entity->message_origins[1][j];
        // One axis moving more than CLIENT_LERP_JUMP between messages snaps the whole entity,
        // origin and angles, to the newest message.
        if (delta[j] > CLIENT_LERP_JUMP || delta[j] < -CLIENT_LERP_JUMP) f = 1;  // a teleport
      }
      for (int j = 0; j < 3; j++) {
        entity->origin[j] = entity->message_origins[1][j] + f * delta[j];
        entity->angles[j] = entity->message_angles[1][j] +
                            f * CL_AngleDelta(entity->message_angles[0][j], entity->message_angles[1][j]);
      }
    }

    if (entity->model->flags & MODEL_FLAG_ROTATE) entity->angles[1] = rotation;
    CL_EntityEffects(i, entity);
    if (entity->model->flags) CL_EntityTrail(i, entity, old_origin);
    // Cleared only after a full relink, so a forced link lasts one frame.
    entity->force_link = 0;

    // The player's own entity is not listed unless the chase camera is on.
    if (i == cl.view_entity && !chase) continue;
    // Entities beyond MAX_VISIBLE_ENTITIES are still relinked but are not listed for drawing.
    if (client_visible_entity_count < MAX_VISIBLE_ENTITIES)
      client_visible_entities[client_visible_entity_count++] = entity;
  }
}

// ---------------------------------------------------------------------------
// The frame

int CL_ReadFromServer() {
  // Advances the client clock by the frame time before reading; CL_ComputeLerpFraction may later
  // pull it back to a message time.
  cl.old_time = cl.time;
  cl.time += host_globals.frame_time;

  for (;;) {
    // Reads until no message is waiting: -1 is a host error and 0 ends the loop.
    const int result = CL_GetMessage();
    if (result == -1) Host_Error("CL_ReadFromServer: lost server connection");
    if (!result) break;
    cl.last_message_time = static_cast<float>(host_globals.real_time);
    CL_ParseServerMessage();
    // A message that disconnected the client stops the reading at once.
    if (cl_session.state != CONNECTION_CONNECTED) break;
  }

  if (cl_shownet.value) Con_PrintFormatted("\n");

  // Entities are relinked once, after all of this frame's messages, and then the temp entities are
  // updated.
  CL_LinkVisibleEntities();
  CL_UpdateTempEntities();
  return 0;
}

void CL_WriteToServer() {
  if (cl_session.state != CONNECTION_CONNECTED) return;

  // Moves go only after full sign-on: they are built from the buttons, passed to Input_StickMove,
  // then sent.
  if (cl_session.signon == CLIENT_SIGNONS) {
    move_command command;
    CL_BuildMoveCommand(&command);
    Input_StickMove(&command);
    CL_SendMove(&command);
  }

  // During playback, queued reliable commands are discarded.
  if (cl_session.demo_playback) {
    SZ_Clear(&cl_session.message);
    return;
  }
  if (!cl_session.message.length) return;

  // When the connection cannot take a reliable message now, the queue is kept and tried again next
  // frame.
  if (!NET_CanSend(cl_session.connection)) {
    Con_DeveloperPrint("CL_WriteToServer: can't send\n");
    return;
  }
  if (NET_SendMessage(cl_session.connection, &cl_session.message) == -1)
    Host_Error("CL_WriteToServer: lost server connection");
  SZ_Clear(&cl_session.message);
}

void CL_Entities_f() {
  // Lists every slot below entity_count, the world at 0 included, with its model name, frame,
  // origin and angles.
  for (int i = 0; i < cl.entity_count; i++) {
    const render_entity* entity = &client_entities[i];
    Con_PrintFormatted("%3i:", i);
    if (!entity->model) {
      Con_PrintFormatted("EMPTY\n");
      continue;
    }
    Con_PrintFormatted("%s:%2i  (%5.1f,%5.1f,%5.1f) [%5.1f %5.1f %5.1f]\n", entity->model->name,
                       entity->frame, static_cast<double>(entity->origin[0]),
                       static_cast<double>(entity->origin[1]), static_cast<double>(entity->origin[2]),
                       static_cast<double>(entity->angles[0]), static_cast<double>(entity->angles[1]),
                       static_cast<double>(entity->angles[2]));
  }
}
