// The host's side of the local server: prints and command text for the current
// client or for every client, dropping the current client (or every client when a
// level change finds no level), the announcement of a changed server variable, and
// one server frame.
#pragma once

#include "core/defs.h"

// Appends a print (svc_print) to the current client's reliable message.
void Host_ClientPrint(const char* format, ...) KELVO_PRINTF(1, 2);
// Appends a print to every active, spawned client among the first max clients.
void Host_BroadcastPrint(const char* format, ...) KELVO_PRINTF(1, 2);
// Appends command text (svc_stufftext) to the current client's reliable message.
void Host_ClientStuffText(const char* format, ...) KELVO_PRINTF(1, 2);
// Disconnects the current client; crash skips the farewell.
void Host_DropClient(int crash);
// For a level that could not be loaded or failed part way through its start: when
// client slots are still taken, the local client is disconnected and every slot is
// told the game is over and freed, so that the next level can take them.
void Host_DropClientsOfMissingLevel();
// Tells the clients of a running local server that a server variable changed.
struct console_variable;
void Host_AnnounceServerVariable(const console_variable* variable);
// One frame of the local server.
void Host_RunServerFrame();
// The active client slots among the first max clients.
int Host_ActiveClientCount();
