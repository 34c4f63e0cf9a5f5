// The CD music service. This platform has no CD audio: every entry point exists
// with the arguments its callers pass and plays nothing.
#pragma once

#include "core/defs.h"

// What the service was last asked to play. Nothing plays, but the request is kept
// so that the track the client chose can be seen.
struct cd_play_request {
  int count;  // calls of CDAudio_Play so far
  byte track;
  int looping;
};
extern cd_play_request cdaudio_last_play;

int CDAudio_Init();  // 0: success
void CDAudio_Shutdown();
void CDAudio_Play(byte track, int looping);
void CDAudio_Pause();
void CDAudio_Resume();
void CDAudio_Update();
