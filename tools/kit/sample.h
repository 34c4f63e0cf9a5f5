// The sample game: the "ov1" folder that `kelvo-content sample DIR` writes. Its
// files come from a list of contributions, each adding its members to one list;
// the list is then written as DIR/ov1/pak0.pak.
#pragma once

#include <string>

#include "tools/kit/pack_writer.h"

// One contribution to the sample game: adds (or replaces) members by name.
using kit_sample_part = void (*)(kit_member_list& members);

// "kelvo.rc" and "default.cfg".
void Kit_AddSampleScripts(kit_member_list& members);
std::string Kit_SampleStartScript();
std::string Kit_SampleDefaultConfig();

// Every contribution, in order.
kit_member_list Kit_BuildSampleGame();
// Writes directory/ov1/pak0.pak. True on success.
bool Kit_WriteSampleGame(const std::string& directory);
