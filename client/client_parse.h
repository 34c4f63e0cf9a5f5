// Server message handling: the loop over one server message's commands and what
// each does to the client's state, the entity updates, baselines, client data,
// server information with its precaching, static entities and sounds, the
// players' colour translations and the keep-alive during long loads.
#pragma once

#include "core/defs.h"
#include "core/maths.h"

struct render_entity;

constexpr int PRECACHE_NAME_SIZE = 64;  // a precache name holds at most 63 characters

void CL_ParseServerMessage();
render_entity* CL_EntityNum(int number);
void CL_ParseModel(int bits);
void CL_ReadEntityBaseline(render_entity* entity);
void CL_ReadClientData(int bits);
// Returns 0 when the level could not be loaded: the rest of the message is then
// left unread.
int CL_ParseServerInfo();
void CL_NewTranslation(int slot);
void CL_ParseSpawnStatic();
void CL_ParseSpawnStaticSound();
void CL_ParseStartSoundPacket();
void CL_KeepaliveMessage();
// When the last keep-alive went out (the clock's time).
extern float last_keepalive;
// The CD track the level's music plays: the level's, or the one a demo being
// recorded or played forces.
byte CL_MusicTrack();
// A point of the world from the message: three coordinates, x first.
vector3 CL_ReadPosition();
