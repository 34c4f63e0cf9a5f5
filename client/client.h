// The client's records: the per-level state (cl), what survives level changes
// (cl_session), the entity the renderer draws, dynamic lights, light styles,
// entity fragments and the client's fixed arrays of them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "client/client_input.h"
#include "core/defs.h"
#include "core/maths.h"
#include "core/sizebuf.h"
#include "server/server.h"

struct model;
struct bsp_leaf;
struct bsp_record;
struct efrag;
struct ksocket;
struct sound_effect;

constexpr int MAX_CLIENT_ENTITIES = 600;
constexpr int MAX_STATIC_ENTITIES = 128;
constexpr int MAX_TEMP_ENTITIES = 64;
constexpr int MAX_DYNAMIC_LIGHTS = 32;
constexpr int MAX_EFRAGS = 640;
constexpr int MAX_VISIBLE_ENTITIES = 256;
constexpr int MAX_STATS = 32;
constexpr int MAX_COLOUR_SHIFTS = 4;
constexpr int LIGHT_STYLE_LENGTH = 64;
constexpr int LEVEL_NAME_LENGTH = 40;
constexpr int SCOREBOARD_NAME_LENGTH = 32;
constexpr int MAX_DEMOS = 8;
constexpr int DEMO_NAME_LENGTH = 16;
constexpr int SPAWN_PARAMETERS_LENGTH = 2048;
constexpr int CLIENT_MESSAGE_SIZE = 1024;

// Statistics by index (STAT_*) are fixed by the protocol: server/protocol.h.

constexpr int ITEM_INVISIBILITY = 0x80000;

// render_entity effects (EF_MUZZLEFLASH, which the server sets too, is in the protocol)
constexpr int EF_BRIGHTFIELD = 1;
constexpr int EF_BRIGHTLIGHT = 4;
constexpr int EF_DIMLIGHT = 8;

enum connection_state : int32_t {
  CONNECTION_DEDICATED = 0,  // no client
  CONNECTION_DISCONNECTED = 1,
  CONNECTION_CONNECTED = 2,  // also while a demo plays
};

struct colour_shift {
  int32_t destination[3];  // red, green, blue 0-255
  int32_t percent;         // strength in 1/256 steps
};

struct scoreboard_entry {
  char name[SCOREBOARD_NAME_LENGTH];
  int32_t frags;
  int32_t colours;            // top << 4 | bottom
  byte translation[64][256];  // the colour map with the player's colours
};

// What the renderer draws for one entity.
struct render_entity {
  int32_t force_link;
  entity_state baseline;
  double message_time;
  float message_origins[2][3];  // newest first
  float origin[3];
  float message_angles[2][3];
  float angles[3];
  ::model* model;  // null: the slot is empty
  efrag* fragments;
  int32_t frame;
  float sync_base;
  byte* colormap;
  int32_t effects;
  int32_t skin;
  int32_t visible_frame;   // renderer's stamp: listed at most once a frame
  int32_t trivial_accept;  // renderer's clip verdict for meshes
  bsp_record* top_node;    // brush entities: first world node (or leaf) splitting it
};

// A short-lived point light.
struct dynamic_light {
  vector3 origin;
  float radius;         // 0: off
  float die_time;       // client time at which it goes out
  float decay;          // radius lost per second
  float minimum_light;  // ends where its strength falls below this
  int32_t key;          // owning entity number
};

// A light pattern: one letter per tenth of a second, 'a' dark to 'z' bright.
struct light_style {
  int32_t length;  // letters in map; 0: not set
  char map[LIGHT_STYLE_LENGTH];
};

// A link between an entity and one leaf it touches.
struct efrag {
  bsp_leaf* leaf;
  efrag* leaf_next;  // next fragment in the same leaf
  render_entity* entity;
  efrag* entity_next;  // next fragment of the same entity; the free list's link
};

// The per-level state; cleared as a whole at every server-information message.
struct client_state {
  int32_t move_count;
  move_command current_move;
  int32_t stats[MAX_STATS];
  int32_t items;
  float item_pickup_times[32];
  float face_pain_end;
  colour_shift colour_shifts[MAX_COLOUR_SHIFTS];  // contents, damage, bonus, powerup
  colour_shift previous_colour_shifts[MAX_COLOUR_SHIFTS];
  float message_view_angles[2][3];
  float view_angles[3];
  float message_velocities[2][3];
  float velocity[3];
  float punch_angles[3];
  float ideal_pitch;
  float pitch_speed;
  int32_t drift_stopped;
  float drift_move_time;
  double drift_stop_time;
  float view_height;
  int32_t paused;
  int32_t on_ground;
  int32_t in_water;
  int32_t intermission;  // 0 none, 1 intermission, 2 finale, 3 cut scene
  int32_t completed_time;
  double message_times[2];  // newest first
  double time;
  double old_time;
  float last_message_time;
  ::model* model_precache[MAX_MODELS];
  sound_effect* sound_precache[MAX_SOUNDS];
  char level_name[LEVEL_NAME_LENGTH];
  int32_t view_entity;
  int32_t maxclients;
  int32_t game_type;  // 0 cooperative or single player, 1 deathmatch
  ::model* world_model;
  efrag* free_efrags;
  int32_t entity_count;
  int32_t static_count;
  render_entity view_model;  // the weapon drawn over the view
  int32_t cd_track;
  int32_t loop_track;
  scoreboard_entry* scores;
};

// What survives level changes; never cleared as a whole.
struct client_session {
  connection_state state;
  char spawn_parameters[SPAWN_PARAMETERS_LENGTH];
  int32_t demo_number;  // -1: the attract loop is off
  char demo_names[MAX_DEMOS][DEMO_NAME_LENGTH];
  int32_t demo_recording;
  int32_t demo_playback;
  int32_t time_demo;
  int32_t forced_cd_track;  // -1 none
  std::FILE* demo_file;
  int32_t time_demo_last_frame;
  int32_t time_demo_start_frame;
  float time_demo_start_time;
  int32_t signon;  // 0 to 4
  ksocket* connection;
  sizebuf message;  // reliable commands for the next send
};

extern client_state cl;
extern client_session cl_session;
// The session before start-up: disconnected, a client until start-up finds "-dedicated".
client_session CL_StartSession();

extern render_entity client_entities[MAX_CLIENT_ENTITIES];  // entity 0 is the world
extern render_entity client_static_entities[MAX_STATIC_ENTITIES];
extern render_entity client_temp_entities[MAX_TEMP_ENTITIES];
extern int32_t client_temp_entity_count;
extern dynamic_light client_dynamic_lights[MAX_DYNAMIC_LIGHTS];
extern light_style client_light_styles[MAX_LIGHTSTYLES];
extern efrag client_efrag_pool[MAX_EFRAGS];
extern render_entity* client_visible_entities[MAX_VISIBLE_ENTITIES];
extern int32_t client_visible_entity_count;
