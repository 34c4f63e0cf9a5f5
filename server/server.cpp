// The server's shared records.
#include "server/server.h"

server_state sv;
server_static svs;
int current_skill;
