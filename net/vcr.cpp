// Network recording and playback: the records written to the recording file for
// every network event of the server's side, and the playback driver that answers
// the server's network calls from those records instead of from the loopback
// driver. Records are written and read field by field, little-endian.
#include "net/vcr.h"

#include <cstdio>
#include <cstring>

#include "core/msg.h"
#include "core/sizebuf.h"
#include "host/host.h"
#include "platform/ps2/sys.h"

vcr_head vcr_next;

constexpr int VCR_ADDRESS_SIZE = NET_NAME_LENGTH;  // the address text in an accept record

// The host's clock, which stamps every record.
static double VCR_HostTime() { return host_globals.host_time; }

// ---------------------------------------------------------------------------
// Recording

// The largest record: a get-message head, result, length and a full message.
static byte vcr_record[VCR_HEAD_SIZE + 8 + NETWORK_MESSAGE_SIZE];

// Fills the head of a record (the four bytes after the operation stay zero);
// gives the size so far.
static int VCR_StartRecord(int op, const ksocket* connection) {
  std::memset(vcr_record, 0, VCR_HEAD_SIZE);
  double time = VCR_HostTime();
  uint64_t time_bits;
  static_assert(sizeof(time_bits) == sizeof(time));
  std::memcpy(&time_bits, &time, sizeof(time));
  COM_PutLittle(vcr_record + 0, time_bits, 8);
  COM_PutLittle(vcr_record + 8, static_cast<uint32_t>(op), 4);
  COM_PutLittle(vcr_record + 16, NET_ConnectionIdentifier(connection), 8);
  return VCR_HEAD_SIZE;
}

static void VCR_WriteRecord(int size) { Sys_WriteHandle(net_state.vcr_file, vcr_record, size); }

// A record holding the head and one result.
static void VCR_RecordResult(int op, const ksocket* connection, int result) {
  int size = VCR_StartRecord(op, connection);
  COM_PutLittle(vcr_record + size, static_cast<uint32_t>(result), 4);
  VCR_WriteRecord(size + 4);
}

void VCR_RecordAccept(const ksocket* connection) {
  int size = VCR_StartRecord(VCR_OP_ACCEPT, connection);
  if (connection) {
    // The text, then zeros: whatever the buffer held past the NUL is not written.
    byte* address = vcr_record + size;
    std::memset(address, 0, VCR_ADDRESS_SIZE);
    int length = static_cast<int>(strnlen(connection->address_text, VCR_ADDRESS_SIZE - 1));
    std::memcpy(address, connection->address_text, static_cast<std::size_t>(length));
    size += VCR_ADDRESS_SIZE;
  }
  VCR_WriteRecord(size);
}

void VCR_RecordGetMessage(const ksocket* connection, int result) {
  int size = VCR_StartRecord(VCR_OP_GETMESSAGE, connection);
  COM_PutLittle(vcr_record + size, static_cast<uint32_t>(result), 4);
  size += 4;
  if (result == 1 || result == 2) {
    COM_PutLittle(vcr_record + size, static_cast<uint32_t>(network_message.length), 4);
    size += 4;
    std::memcpy(vcr_record + size, network_message.data, static_cast<std::size_t>(network_message.length));
    size += network_message.length;
  }
  VCR_WriteRecord(size);
}

void VCR_RecordSend(const ksocket* connection, int result) {
  VCR_RecordResult(VCR_OP_SENDMESSAGE, connection, result);
}

void VCR_RecordCanSend(const ksocket* connection, int result) {
  VCR_RecordResult(VCR_OP_CANSEND, connection, result);
}

// ---------------------------------------------------------------------------
// Playback

// Reads bytes that a record must hold; a file that ends inside a record is fatal.
static void VCR_ReadBytes(void* destination, int count) {
  if (Sys_ReadHandle(net_state.vcr_file, destination, count) != count)
    Sys_Error("VCR: kelvo.vcr ends inside a record");
}

static int VCR_ReadLong() {
  byte bytes[4];
  VCR_ReadBytes(bytes, 4);
  return static_cast<int32_t>(COM_GetLittle(bytes, 4));
}

// The fields of a get-message record: the result and, for 1 or 2, the message,
// which becomes network_message.
static int VCR_ReadGetMessage() {
  int result = VCR_ReadLong();
  if (result < -1 || result > 2) Sys_Error("VCR_GetMessage: bad result %i in kelvo.vcr", result);
  if (result == 1 || result == 2) {
    int length = VCR_ReadLong();
    if (length < 0 || length > network_message.capacity)
      Sys_Error("VCR_GetMessage: bad message length %i in kelvo.vcr", length);
    SZ_Clear(&network_message);
    VCR_ReadBytes(SZ_GetSpace(&network_message, length), length);
  }
  return result;
}

void VCR_ReadNext() {
  byte head[VCR_HEAD_SIZE];
  int count = Sys_ReadHandle(net_state.vcr_file, head, VCR_HEAD_SIZE);
  if (count <= 0) Sys_Error("=== END OF PLAYBACK===\n");
  if (count != VCR_HEAD_SIZE) Sys_Error("VCR: kelvo.vcr ends inside a record");

  uint64_t time_bits = COM_GetLittle(head + 0, 8);
  std::memcpy(&vcr_next.time, &time_bits, sizeof(vcr_next.time));
  vcr_next.op = static_cast<int32_t>(COM_GetLittle(head + 8, 4));
  vcr_next.identifier = COM_GetLittle(head + 16, 8);
  if (vcr_next.op < VCR_OP_ACCEPT || vcr_next.op > VCR_OP_CANSEND) Sys_Error("VCR_ReadNext: bad op");
}

// The next record must be this call: same host time, operation and connection.
static void VCR_Expect(int op, const ksocket* connection) {
  if (vcr_next.time != VCR_HostTime() || vcr_next.op != op ||
      (connection && vcr_next.identifier != connection->driver_data))
    Sys_Error("VCR missmatch");
}

int VCR_Init() {
  network_driver* driver = &net_state.drivers[0];
  driver->find_servers = VCR_FindServers;
  driver->connect = VCR_Connect;
  driver->accept_connection = VCR_AcceptConnection;
  driver->get_message = VCR_GetMessage;
  driver->send_message = VCR_SendMessage;
  driver->send_unreliable = VCR_SendMessage;
  driver->can_send = VCR_CanSend;
  driver->close = VCR_Close;
  driver->shutdown = VCR_Shutdown;
  driver->peer_closed = VCR_PeerClosed;
  VCR_ReadNext();
  return 0;
}

void VCR_FindServers(int transmit) { (void)transmit; }

ksocket* VCR_Connect(const char* host) {
  (void)host;
  return nullptr;
}

// Every server frame starts with an accept. Records at the time of a frame that
// start with something else are what the recorded run did after its last frame:
// a quit that shut its server down, sending to its clients, stamped with the time
// the next frame would have had. The replay does not end by itself and meets them
// where its next frame starts: when nothing but such records follows, the records
// that a replay can match have run out. Anything else is reported with the given
// text.
[[noreturn]] static void VCR_EndOfRecordedRun(const char* otherwise) {
  const double end = vcr_next.time;
  for (;;) {
    if (vcr_next.time != end || vcr_next.op == VCR_OP_ACCEPT) Sys_Error("%s", otherwise);
    if (vcr_next.op == VCR_OP_GETMESSAGE)
      VCR_ReadGetMessage();
    else
      VCR_ReadLong();
    VCR_ReadNext();  // the end of the file ends the playback
  }
}

ksocket* VCR_AcceptConnection() {
  if (vcr_next.time == VCR_HostTime() && vcr_next.op != VCR_OP_ACCEPT) VCR_EndOfRecordedRun("VCR missmatch");
  VCR_Expect(VCR_OP_ACCEPT, nullptr);
  if (vcr_next.identifier == 0) {
    VCR_ReadNext();
    return nullptr;
  }

  ksocket* connection = NET_AllocKSocket();
  if (!connection) Sys_Error("VCR_AcceptConnection: no free ksocket for a recorded connection");
  connection->driver_data = vcr_next.identifier;
  VCR_ReadBytes(connection->address_text, VCR_ADDRESS_SIZE);
  connection->address_text[VCR_ADDRESS_SIZE - 1] = 0;
  VCR_ReadNext();
  return connection;
}

int VCR_GetMessage(ksocket* connection) {
  VCR_Expect(VCR_OP_GETMESSAGE, connection);
  int result = VCR_ReadGetMessage();
  VCR_ReadNext();
  return result;
}

int VCR_SendMessage(ksocket* connection, const sizebuf* message) {
  (void)message;
  VCR_Expect(VCR_OP_SENDMESSAGE, connection);
  int result = VCR_ReadLong();
  VCR_ReadNext();
  return result;
}

int VCR_CanSend(ksocket* connection) {
  VCR_Expect(VCR_OP_CANSEND, connection);
  int result = VCR_ReadLong();
  VCR_ReadNext();
  return result;
}

constexpr int VCR_STOP_TEXT_SIZE = 128;  // the cut-short line with its cause

void VCR_StopBeforeNextFrame(const char* cause) {
  char text[VCR_STOP_TEXT_SIZE];
  std::snprintf(text, sizeof(text), "=== PLAYBACK CUT SHORT BY %s ===\n", cause);
  if (vcr_next.time != VCR_HostTime()) Sys_Error("%s", text);
  VCR_EndOfRecordedRun(text);
}

// The recorded run asked whether it could send on a connection only while the
// other end was open: the next record tells which it found here.
int VCR_PeerClosed(const ksocket* connection) {
  const bool asked = vcr_next.time == VCR_HostTime() && vcr_next.op == VCR_OP_CANSEND &&
                     vcr_next.identifier == connection->driver_data;
  return asked ? 0 : 1;
}

void VCR_Close(ksocket* connection) { (void)connection; }

void VCR_Shutdown() {}
