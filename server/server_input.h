// Server-side client input: reading what each client sent (moves, command text,
// the disconnect notice), the commands a client may run here, and turning the last
// move into the player's view angles and velocity (walking with friction and
// acceleration, air control, swimming, water jumps, noclip flight), plus the ideal
// pitch sent with the client data.
#pragma once

#include "core/maths.h"

struct edict;
struct move_command;

// The player being processed (also read by the host's commands).
extern edict* sv_player;

// Reads every client's messages and applies their moves; once per server frame.
void SV_RunClients();
// Reads the current client's messages; 0 when the client must be dropped.
int SV_ReadClientMessage();
// Handles the commands of the message just read into network_message for the
// current client; 0 when the client must be dropped, 1 at the message's end.
int SV_ReadClientCommands();
// Reads the body of one move message into the command and the player's fields. A
// body cut short, or one with a time that is not a finite number, is refused whole.
void SV_ReadClientMove(move_command* move);
// Applies the current client's last command to the current player.
void SV_ClientThink();
// The ideal pitch of a player standing on ground, from the floor ahead.
void SV_SetIdealPitch(edict* player);

// 1 when command text from a client may run: its first word is one of the commands
// clients may use, whole and ignoring case, and a registered command of that name
// exists (an alias or a variable of that name does not run).
int SV_ClientMayRun(const char* text);
