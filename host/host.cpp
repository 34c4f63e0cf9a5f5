// The host: start-up, the frame loop and the two ways a game ends early.
#include "host/host.h"

int host_initialized = 0;
