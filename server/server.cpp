// The server's shared records and its random numbers.
#include "server/server.h"

#include <random>

server_state sv;
server_static svs;
int current_skill;

std::minstd_rand sv_random;  // the standard library's linear congruential generator, seed 1

int SV_Random() { return static_cast<int>(sv_random()); }
