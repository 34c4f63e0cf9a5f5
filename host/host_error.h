// The game-ending failure calls live with the rest of the host.
#pragma once

#include "host/host.h"
