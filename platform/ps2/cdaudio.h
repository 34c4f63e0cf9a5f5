// The CD music service. This platform has no CD audio: every entry point exists
// with the arguments its callers pass and does nothing.
#pragma once

#include "core/defs.h"

int CDAudio_Init();  // 0: success
void CDAudio_Shutdown();
void CDAudio_Play(byte track, int looping);
void CDAudio_Pause();
void CDAudio_Resume();
void CDAudio_Update();
