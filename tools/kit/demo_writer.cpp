// Demo files for tests, seeds and the sample game.
#include "tools/kit/demo_writer.h"

#include <string>

namespace {
constexpr int SERVER_DISCONNECT = 2;  // the server message code that ends a recording
}

// The track is written as plain decimal text, so -1 gives the bytes "-1\n".
kit_bytes Kit_DemoHeader(int track) { return Kit_TextBytes(std::to_string(track) + "\n"); }

void Kit_DemoAppendHead(kit_bytes& demo, int32_t length) {
  Kit_PutLong(demo, length);
  // The three angles are zero and no message bytes follow, so a reader expects length bytes that
  // are not there.
  for (int i = 0; i < 3; i++) Kit_PutFloat(demo, 0);
}

void Kit_DemoAppendBlock(kit_bytes& demo, const kit_bytes& message, float pitch, float yaw, float roll) {
  Kit_PutLong(demo, static_cast<int32_t>(message.size()));
  Kit_PutFloat(demo, pitch);
  Kit_PutFloat(demo, yaw);
  Kit_PutFloat(demo, roll);
  Kit_PutBytes(demo, message);
}

kit_bytes Kit_Demo(int track, const std::vector<kit_bytes>& messages) {
  kit_bytes demo = Kit_DemoHeader(track);
  for (const kit_bytes& message : messages) Kit_DemoAppendBlock(demo, message);
  // The last block holds only the single disconnect byte (2).
  Kit_DemoAppendBlock(demo, kit_bytes{SERVER_DISCONNECT});
  return demo;
}
