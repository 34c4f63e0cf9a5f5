// The CD music service: no CD audio on this platform.
#include "platform/ps2/cdaudio.h"

cd_play_request cdaudio_last_play;

int CDAudio_Init() { return 0; }
void CDAudio_Shutdown() {}
void CDAudio_Play(byte track, int looping) {
  cdaudio_last_play.count++;
  cdaudio_last_play.track = track;
  cdaudio_last_play.looping = looping;
}
void CDAudio_Pause() {}
void CDAudio_Resume() {}
void CDAudio_Update() {}
