// Temporary entities and beams: one-shot effects announced by the server, and the
// beams kept for a moment and laid out as rows of models every frame.
#pragma once

#include <cstdint>

struct model;
struct render_entity;

constexpr int MAX_BEAMS = 24;
constexpr float BEAM_LIFE = 0.2f;   // client seconds a beam lasts after its last message
constexpr float BEAM_SEGMENT = 30;  // distance between the models of a beam

// One beam: the entity it belongs to, the model drawn along it and its ends.
struct beam {
  int32_t entity;
  ::model* model;  // null: free slot
  float end_time;
  float start[3];
  float end[3];
};

extern beam client_beams[MAX_BEAMS];

void CL_PrecacheTempEntitySounds();
void CL_ParseTEnt();
// Reads a beam message body; a null model (the game lacks it) stores nothing.
void CL_ReadBeam(::model* model);
// A cleared entity already in the visible list, or null when there is no room.
render_entity* CL_AllocateTempEntity();
void CL_UpdateTempEntities();
