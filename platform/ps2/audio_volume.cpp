// The volume records of the sound and CD-music services, kept apart from the
// services' entry points so that a program standing in for those links alone.
#include "platform/ps2/audio_volume.h"

console_variable bgmvolume{"bgmvolume", "1", 1};
console_variable volume{"volume", "0.7", 1};
