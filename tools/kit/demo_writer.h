// Demo files: a header line with the forced CD track, then blocks of a
// little-endian length, the three view angles and the server message's bytes.
#pragma once

#include <cstdint>

#include "tools/kit/bytes.h"

// The header line: the track as decimal text and a newline (-1: none).
kit_bytes Kit_DemoHeader(int track);
// Appends one block holding the message, with the view angles given.
void Kit_DemoAppendBlock(kit_bytes& demo, const kit_bytes& message, float pitch = 0, float yaw = 0,
                         float roll = 0);
// Appends a block head that claims `length` bytes, without the bytes (for damaged
// demos).
void Kit_DemoAppendHead(kit_bytes& demo, int32_t length);
// A demo as a recording ended by "stop" has it: the messages, then the one-byte
// disconnect.
kit_bytes Kit_Demo(int track, const std::vector<kit_bytes>& messages);
