// The sound and CD services are updated once in every frame that runs, and not
// in the calls the frame timing skips. This program stands in for the two empty
// services (every entry point), counting their updates.
#include <gtest/gtest.h>

#include "host/host.h"
#include "platform/ps2/cdaudio.h"
#include "platform/ps2/sound.h"
#include "tests/support/host_support.h"

namespace {
int sound_updates;
int cd_updates;
}  // namespace

void Sound_Init() {}
void Sound_Shutdown() {}
void Sound_BeginPrecache() {}
sound_effect* Sound_PrecacheSound(const char*) { return nullptr; }
void Sound_EndPrecache() {}
void Sound_TouchSound(const char*) {}
void Sound_StartSound(int, int, sound_effect*, const vector3&, float, float) {}
void Sound_StaticSound(sound_effect*, const vector3&, float, float) {}
void Sound_StopSound(int, int) {}
void Sound_StopAllSounds(int) {}
void Sound_ClearBuffer() {}
void Sound_Update(const vector3&, const vector3&, const vector3&, const vector3&) { sound_updates++; }
void Sound_ExtraUpdate() {}
void Sound_LocalSound(const char*) {}

int CDAudio_Init() { return 0; }
void CDAudio_Shutdown() {}
void CDAudio_Play(byte, int) {}
void CDAudio_Pause() {}
void CDAudio_Resume() {}
void CDAudio_Update() { cd_updates++; }

TEST(HostFrameServices, SoundAndCdAreUpdatedOncePerFrameThatRuns) {
  TestHost_StartVariables();
  sound_updates = 0;
  cd_updates = 0;
  for (int frame = 1; frame <= 3; frame++) {
    Host_ProfiledFrame(0.005f);
    Host_ProfiledFrame(0.005f);  // skipped: less than 1/72 s gathered
    EXPECT_EQ(sound_updates, frame - 1);
    EXPECT_EQ(cd_updates, frame - 1);
    Host_ProfiledFrame(0.005f);
    EXPECT_EQ(host_globals.frame_count, frame);
    EXPECT_EQ(sound_updates, frame);
    EXPECT_EQ(cd_updates, frame);
  }
}
