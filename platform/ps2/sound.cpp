// The sound service: nothing to play on this platform.
#include "platform/ps2/sound.h"

// Each sound entry point takes the arguments its callers pass and returns at once, so start-up,
// precaching, playing, stopping and per-frame updates keep no state between calls.
void Sound_Init() {}
void Sound_Shutdown() {}
void Sound_BeginPrecache() {}
// The null handle given out here is what callers later pass to Sound_StartSound and
// Sound_StaticSound, which ignore it.
sound_effect* Sound_PrecacheSound(const char*) { return nullptr; }
void Sound_EndPrecache() {}
void Sound_TouchSound(const char*) {}
void Sound_StartSound(int, int, sound_effect*, const vector3&, float, float) {}
void Sound_StaticSound(sound_effect*, const vector3&, float, float) {}
void Sound_StopSound(int, int) {}
void Sound_StopAllSounds(int) {}
void Sound_ClearBuffer() {}
void Sound_Update(const vector3&, const vector3&, const vector3&, const vector3&) {}
void Sound_ExtraUpdate() {}
void Sound_LocalSound(const char*) {}
