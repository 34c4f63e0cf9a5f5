// The server's records: the running level (server_state), one record per client
// slot (server_client), what survives levels (server_static), the entity baseline,
// the host's skill level, and the server's start-up, level start, connection and
// per-frame services (sv_main.cpp, sv_send.cpp, sv_signon.cpp).
#pragma once

#include <cstdint>
#include <random>

#include "client/client_input.h"
#include "core/defs.h"
#include "core/maths.h"
#include "core/sizebuf.h"
#include "server/protocol.h"

struct edict;
struct model;
struct ksocket;
struct console_variable;

constexpr int MAX_EDICTS = 600;  // capacity of the edict array
constexpr int MAX_MODELS = 256;  // model precache entries
constexpr int MAX_SOUNDS = 256;  // sound precache entries
constexpr int MAX_LIGHTSTYLES = 64;
constexpr int MAX_SCOREBOARD = 16;  // client slots at most

// server_state.state
constexpr int SERVER_LOADING = 0;
constexpr int SERVER_ACTIVE = 1;

// The state that updates to clients are measured against.
struct entity_state {
  vector3 origin;
  vector3 angles;
  int32_t model_index;
  int32_t frame;
  int32_t colormap;
  int32_t skin;
  int32_t effects;
};
static_assert(sizeof(entity_state) == 44);

// The running level; cleared as a whole when a level starts.
struct server_state {
  int32_t active;
  int32_t paused;
  int32_t loading_game;
  double time;
  int32_t last_check_client;
  double last_check_time;
  char name[64];
  char model_name[64];
  model* world_model;
  const char* model_precache[MAX_MODELS];
  model* models[MAX_MODELS];
  const char* sound_precache[MAX_SOUNDS];
  const char* light_styles[MAX_LIGHTSTYLES];
  int32_t num_edicts;
  int32_t max_edicts;
  edict* edicts;
  int32_t state;     // SERVER_LOADING or SERVER_ACTIVE
  sizebuf datagram;  // unreliable data for every client this frame
  byte datagram_buffer[MAX_DATAGRAM];
  sizebuf reliable_datagram;  // reliable data for every client
  byte reliable_datagram_buffer[MAX_DATAGRAM];
  sizebuf signon;  // baselines, static entities and sounds
  byte signon_buffer[SIGNON_SIZE];
};

// A client's last move (the client-to-server move message's body).
constexpr int CLIENT_NAME_LENGTH = 32;
constexpr int NUM_PING_TIMES = 16;
constexpr int NUM_SPAWN_PARMS = 16;

// One client slot.
struct server_client {
  int32_t active;       // the slot holds a connection
  int32_t spawned;      // "begin" was received: datagrams every frame
  int32_t drop_asap;    // drop at the next reliable send
  int32_t privileged;   // nothing sets it; cleared for every connection
  int32_t send_signon;  // the message holds sign-on data to send before spawning
  double last_message;  // real time of the last reliable send or keep-alive
  ksocket* connection;
  move_command last_command;
  sizebuf message;  // reliable data queued for this client (overflow allowed)
  byte message_buffer[MAX_MSGLEN];
  struct edict* edict;  // the player's entity: edict number slot + 1
  char name[CLIENT_NAME_LENGTH];
  int32_t colours;  // top << 4 | bottom
  float ping_times[NUM_PING_TIMES];
  int32_t ping_count;
  float spawn_parms[NUM_SPAWN_PARMS];
  int32_t old_frags;
};

// What survives level changes.
struct server_static {
  int32_t max_clients;
  int32_t client_limit;
  server_client* clients;
  int32_t server_flags;
  int32_t change_level_issued;
};

extern server_state sv;
extern server_static svs;

// The host's skill level (0-3), fixed at each map start.
extern int current_skill;

// The server's random numbers (1 to 0x7ffffffe), a sequence of its own for the
// game program's "random" and the monsters' steps: the client and the renderer
// draw from the standard library's rand as they draw frames, and a recorded game
// replays without a client, so the server's choices must not depend on theirs.
int SV_Random();
// Its generator, seeded 1 at the program's start.
extern std::minstd_rand sv_random;

// The server's variables (registered by SV_Init).
extern console_variable sv_maxvelocity, sv_gravity, sv_friction, sv_edgefriction, sv_stopspeed, sv_maxspeed,
    sv_accelerate, sv_idealpitchscale, sv_aim, sv_nostep;

// Names "*0" .. "*255" of a world's submodels.
constexpr int SUBMODEL_NAME_LENGTH = 5;
extern char sv_submodel_names[MAX_MODELS][SUBMODEL_NAME_LENGTH];

// Start-up: the variables and the submodel names.
void SV_Init();
// Starts a level on the map; on a missing world it prints and leaves no level.
void SpawnServer(const char* map_name);
// Accepts every pending connection into the lowest free slots.
void Host_CheckForNewClients();
void SV_ConnectClient(int slot);
void SV_SendServerinfo(server_client* client);
void SV_ClearDatagram();
void SV_SendClientMessages();
void SV_WriteClientData(edict* player, sizebuf* message);
void SV_WriteEntitiesToClient(edict* player, sizebuf* message);
// One entity's update measured against its baseline.
void SV_WriteEntityUpdate(edict* e, int number, sizebuf* message);
void SV_CreateBaselines();
int SV_ModelIndex(const char* name);
void SV_StartSound(edict* entity, int channel, const char* sample, int volume, float attenuation);
void SV_StartParticle(const vector3& origin, const vector3& direction, int colour, int count);
void SV_SendReconnect();
void SV_SaveSpawnParms();
// The fat visibility row of the point (bit n for leaf n + 1), and its length in
// bytes.
byte* SV_FatPVS(const vector3& point, int* length);

// Sign-on steps that the client asks for by command ("prespawn", "spawn", "begin"),
// for the client given.
void SV_PreSpawn(server_client* client);
void SV_Spawn(server_client* client);
void SV_Begin(server_client* client);

// The edict number of a slot's player, and the slot of a client edict number.
inline int SV_ClientNumber(const server_client* client) { return static_cast<int>(client - svs.clients); }
