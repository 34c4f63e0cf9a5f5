// The CD music service: no CD audio on this platform.
#include "platform/ps2/cdaudio.h"

int CDAudio_Init() { return 0; }
void CDAudio_Shutdown() {}
void CDAudio_Play(byte, int) {}
void CDAudio_Pause() {}
void CDAudio_Resume() {}
void CDAudio_Update() {}
