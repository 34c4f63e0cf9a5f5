// The volume settings of the sound and CD-music services. Both services are empty
// here and never register them, so their values start at 0 and only the options
// menu changes them (setting them by name finds no variable).
#pragma once

#include "core/cvar.h"

extern console_variable bgmvolume;  // CD music, 0 to 1
extern console_variable volume;     // sound effects, 0 to 1
