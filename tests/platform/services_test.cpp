// The empty sound and CD services: every entry point takes what its callers pass,
// null sound handles included, and does nothing; the CD service keeps the last
// track it was asked to play.
#include <gtest/gtest.h>

#include "platform/ps2/cdaudio.h"
#include "platform/ps2/sound.h"

TEST(EmptyServices, SoundTakesNullHandles) {
  vector3 origin = {1, 2, 3};
  vector3 zero = {0, 0, 0};
  Sound_Init();
  Sound_BeginPrecache();
  Sound_TouchSound("weapons/ric1.wav");
  sound_effect* sound = Sound_PrecacheSound("weapons/ric1.wav");
  EXPECT_EQ(sound, nullptr);
  Sound_EndPrecache();
  Sound_StartSound(-1, 0, sound, origin, 1, 1);
  Sound_StaticSound(nullptr, origin, 1, 1);
  Sound_StopSound(12345 >> 3, 12345 & 7);
  Sound_StopAllSounds(1);
  Sound_ClearBuffer();
  Sound_Update(zero, zero, zero, zero);
  Sound_ExtraUpdate();
  Sound_LocalSound("misc/menu1.wav");
  Sound_Shutdown();
}

TEST(EmptyServices, CDAudioInitSucceedsAndKeepsTheLastTrackAskedFor) {
  cdaudio_last_play = cd_play_request{};
  EXPECT_EQ(CDAudio_Init(), 0);
  CDAudio_Play(255, 1);
  CDAudio_Play(4, 0);
  EXPECT_EQ(cdaudio_last_play.count, 2);
  EXPECT_EQ(cdaudio_last_play.track, 4);
  EXPECT_EQ(cdaudio_last_play.looping, 0);
  CDAudio_Pause();
  CDAudio_Resume();
  CDAudio_Update();
  CDAudio_Shutdown();
}
