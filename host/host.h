// The host: start-up, the frame loop and the two ways a game ends early.
#pragma once

// Set once start-up is complete; command registration closes then.
extern int host_initialized;
