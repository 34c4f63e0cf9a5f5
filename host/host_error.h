// The game-ending failure: prints "Host_Error: " with the message, shuts the local
// game down and returns to the top of the host frame. Never returns.
#pragma once

#include "core/defs.h"

[[noreturn]] void Host_Error(const char* format, ...) KELVO_PRINTF(1, 2);
