// The sound service. This platform has no sound output: every entry point exists
// with the arguments its callers pass and does nothing.
#pragma once

#include "core/maths.h"

// A loaded sound; opaque to its callers. Null stands for no sound, and every
// handle the service gives out here is null.
struct sound_effect;

void Sound_Init();
void Sound_Shutdown();
void Sound_BeginPrecache();
sound_effect* Sound_PrecacheSound(const char* name);  // always null
void Sound_EndPrecache();
void Sound_TouchSound(const char* name);
void Sound_StartSound(int entity, int channel, sound_effect* sound, const vector3& origin, float volume,
                      float attenuation);
void Sound_StaticSound(sound_effect* sound, const vector3& origin, float volume, float attenuation);
void Sound_StopSound(int entity, int channel);
void Sound_StopAllSounds(int clear);
void Sound_ClearBuffer();
void Sound_Update(const vector3& origin, const vector3& forward, const vector3& right, const vector3& up);
void Sound_ExtraUpdate();
void Sound_LocalSound(const char* name);
