// The stand-in's record of the console calls the platform layer made, in order,
// one line each ("SifIopReset rom0:UDNL rom0:EELOADCNF", "FlushCache 0"), so a
// test can check an exact sequence. Register writes are recorded only when asked.
#pragma once

#include <string>
#include <vector>

#include "core/defs.h"

void Sim_LogCall(const char* format, ...) KELVO_PRINTF(1, 2);
std::vector<std::string> Sim_CallLog();
void Sim_ClearCallLog();

// Register writes ("write32 T0_MODE 0x1c2") join the log while this is on.
void Sim_LogRegisterWrites(bool on);
bool Sim_LoggingRegisterWrites();
