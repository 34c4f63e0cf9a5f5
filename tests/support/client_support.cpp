// Support for the client's tests: start-up, a loopback pair, message building and
// parsing with the host's abort point in place.
#include "tests/support/client_support.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <deque>

#include "client/client.h"
#include "client/client_main.h"
#include "client/client_parse.h"
#include "core/hunk.h"
#include "core/msg.h"
#include "core/text.h"
#include "host/host.h"
#include "net/net.h"
#include "platform/ps2/display.h"
#include "render/model.h"

// The sizebuf points into this object's own array, which is why copying is deleted: a copy would
// go on writing into the original's bytes. Capacity is the array's 8192 bytes, and the length
// starts at zero from the brace initialiser.
TestServerMessage::TestServerMessage() {
  buffer.data = data;
  buffer.capacity = sizeof(data);
}
// Each writer appends at the buffer's current length through the engine's own MSG_ writer and
// returns *this, so calls chain, as in Byte(code).Short(3).String("x").
TestServerMessage& TestServerMessage::Byte(int value) {
  MSG_WriteByte(&buffer, value);
  return *this;
}
TestServerMessage& TestServerMessage::Char(int value) {
  MSG_WriteChar(&buffer, value);
  return *this;
}
TestServerMessage& TestServerMessage::Short(int value) {
  MSG_WriteShort(&buffer, value);
  return *this;
}
TestServerMessage& TestServerMessage::Long(int value) {
  MSG_WriteLong(&buffer, value);
  return *this;
}
TestServerMessage& TestServerMessage::Float(float value) {
  MSG_WriteFloat(&buffer, value);
  return *this;
}
TestServerMessage& TestServerMessage::String(const char* text) {
  MSG_WriteString(&buffer, text);
  return *this;
}
TestServerMessage& TestServerMessage::Coordinate(float value) {
  MSG_WriteCoordinate(&buffer, value);
  return *this;
}
TestServerMessage& TestServerMessage::Angle(float value) {
  MSG_WriteAngle(&buffer, value);
  return *this;
}

// StartNet runs before CL_Initialize so the network layer is up first. The map has 64 rows of 256
// entries, and entry row*256+j holds j: index 1*256+5 = 261 holds 5.
void ClientTest::StartClient(const std::vector<std::string>& arguments) {
  StartNet(arguments);
  for (int row = 0; row < 64; row++)
    for (int j = 0; j < 256; j++) colour_map[row * 256 + j] = static_cast<unsigned char>(j);
  vid.colour_map = colour_map;
  CL_Initialize();
  host_globals.frame_time = 0.1;
}

// ASSERT_NE returns from this void method on failure, so server stays null when the client side
// has no connection.
void ClientTest::Connect() {
  CL_EstablishConnection("local");
  ASSERT_NE(cl_session.connection, nullptr);
  server = NET_AcceptConnection();
  ASSERT_NE(server, nullptr);
}

// Runs the call below the host's abort point, as the frame does; 1 when a failure
// call jumped back. Holds no object that the jump would skip.
static int TestClient_RunGuarded(void (*call)()) {
  // setjmp gives 0 on the first pass; nonzero means a failure call jumped back here. abort_ready
  // is cleared on both paths so that a later failure is not sent to this finished frame.
  if (setjmp(host_globals.abort_jump)) {
    host_globals.abort_ready = 0;
    return 1;
  }
  // Set only after setjmp has filled the jump buffer, so a failure call never jumps through a
  // buffer that is still empty.
  host_globals.abort_ready = 1;
  call();
  host_globals.abort_ready = 0;
  return 0;
}

// Capture starts before the call and is always read back. So `printed` holds the output of a clean
// return as well as of a failure, but only a failure returns it.
std::string ClientTest::Guarded(void (*call)()) {
  testing::internal::CaptureStdout();
  const int failed = TestClient_RunGuarded(call);
  aborted = failed;
  printed = testing::internal::GetCapturedStdout();
  return failed ? printed : "";
}

// Only the built length is copied, and it must fit network_message's data. Set this way, the
// parser sees exactly the bytes that were written.
std::string ClientTest::Parse(const TestServerMessage& message) {
  std::memcpy(network_message.data, message.data, static_cast<size_t>(message.buffer.length));
  network_message.length = message.buffer.length;
  return Guarded(CL_ParseServerMessage);
}

// Results 1 and 2 count as a message; any other result gives an empty list.
std::vector<unsigned char> ClientTest::ServerReceive() {
  const int result = NET_GetMessage(server);
  if (result != 1 && result != 2) return {};
  return TestNet_Received();
}

// The score array takes maxclients entries on the hunk: 8 clients take 8*sizeof(scoreboard_entry)
// bytes.
void ClientTest::StartLevel(int maxclients) {
  cl.maxclients = maxclients;
  cl.scores = static_cast<scoreboard_entry*>(
      Hunk_Alloc(maxclients * static_cast<int>(sizeof(scoreboard_entry)), "scores"));
  cl.free_efrags = client_efrag_pool;
}

// A deque never moves its existing elements on emplace_back, so earlier pointers stay valid, and
// nothing is ever removed. Each record is zeroed, then the name is copied, bounded to one less
// than the field's size.
model* TestClient_Model(const char* name, int flags, int sync_type) {
  static std::deque<model> models;  // stable addresses for the test's lifetime
  models.emplace_back();
  model* m = &models.back();
  std::memset(static_cast<void*>(m), 0, sizeof(model));
  COM_CopyStringBounded(m->name, name, static_cast<int>(sizeof(m->name)) - 1);
  m->flags = flags;
  m->sync_type = sync_type;
  return m;
}
