// The server's records as far as the virtual machine needs them: the running level
// (server_state), what survives levels (server_static), the entity baseline and the
// host's skill level. The server module extends these records with the rest of its
// fields (message buffers, clients) in the order the level record keeps them.
#pragma once

#include <cstdint>

#include "core/defs.h"
#include "core/maths.h"

struct edict;
struct model;
struct server_client;

constexpr int MAX_EDICTS = 600;          // capacity of the edict array
constexpr int MAX_MODELS = 256;          // model precache entries
constexpr int MAX_SOUNDS = 256;          // sound precache entries
constexpr int MAX_LIGHTSTYLES = 64;
constexpr int MAX_SCOREBOARD = 16;       // client slots at most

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
  int32_t state;  // SERVER_LOADING or SERVER_ACTIVE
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
