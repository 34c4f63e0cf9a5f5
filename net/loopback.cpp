// The loopback driver: a connect to "local" makes a pair of records, one for each
// side, each naming the other as its peer; a send copies the message, framed, into
// the peer's receive buffer, and the peer's next read takes the oldest frame.
#include "net/loopback.h"

#include <cstdint>
#include <cstring>

#include "core/console.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "core/sizebuf.h"
#include "core/text.h"
#include "platform/ps2/sys.h"
#include "server/server.h"

ksocket* loop_client;
ksocket* loop_server;
int loop_connect_pending;

// The peer lives in the record's driver word.
static ksocket* Loop_Peer(const ksocket* connection) {
  return reinterpret_cast<ksocket*>(static_cast<uintptr_t>(connection->driver_data));
}

static void Loop_SetPeer(ksocket* connection, ksocket* peer) {
  connection->driver_data = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(peer));
}

int Loop_PeerClosed(const ksocket* connection) {
  if (!connection || (connection != loop_client && connection != loop_server)) return 0;
  return Loop_Peer(connection) == nullptr ? 1 : 0;
}

static void Loop_Reset(ksocket* connection) {
  connection->receive_length = 0;
  connection->send_length = 0;
  connection->can_send = 1;
}

int Loop_Init() {
  if (!NET_HaveClient()) return -1;
  return 0;
}

void Loop_Listen(int on) { (void)on; }

void Loop_Shutdown() {}

static void Loop_CopyCut(char* destination, int size, const char* text) {
  COM_CopyStringBounded(destination, text, size - 1);
  destination[size - 1] = 0;
}

void Loop_FindServers(int transmit) {
  (void)transmit;
  if (!sv.active) return;

  server_list_entry* entry = &net_state.server_list[0];
  const char* name = Cvar_GetString("hostname");
  if (COM_CompareString(name, "UNNAMED") == 0) name = "local";
  Loop_CopyCut(entry->name, sizeof(entry->name), name);
  Loop_CopyCut(entry->map, sizeof(entry->map), sv.name);
  Loop_CopyCut(entry->connect_name, sizeof(entry->connect_name), "local");
  entry->users = net_state.active_connections;
  entry->max_users = svs.max_clients;
  entry->driver = net_state.driver_level;
  net_state.server_list_count = 1;
}

// Takes a record for one side of the pair; null (after saying so) when the pool
// refuses.
static ksocket* Loop_TakeRecord(const char* address) {
  ksocket* connection = NET_AllocKSocket();
  if (!connection) {
    Con_PrintFormatted("Loop_Connect: no ksocket available\n");
    return nullptr;
  }
  Loop_CopyCut(connection->address_text, sizeof(connection->address_text), address);
  return connection;
}

ksocket* Loop_Connect(const char* host) {
  if (COM_CompareString(host, "local") != 0) return nullptr;

  loop_connect_pending = 1;

  if (!loop_client) {
    loop_client = Loop_TakeRecord("localhost");
    if (!loop_client) return nullptr;
  }
  Loop_Reset(loop_client);

  if (!loop_server) {
    loop_server = Loop_TakeRecord("LOCAL");
    if (!loop_server) return nullptr;
  }
  Loop_Reset(loop_server);

  Loop_SetPeer(loop_client, loop_server);
  Loop_SetPeer(loop_server, loop_client);
  return loop_client;
}

ksocket* Loop_AcceptConnection() {
  if (!loop_connect_pending || !loop_client || !loop_server) return nullptr;
  loop_connect_pending = 0;
  // Anything either side sent since the connect is discarded.
  Loop_Reset(loop_client);
  Loop_Reset(loop_server);
  return loop_server;
}

int Loop_GetMessage(ksocket* connection) {
  if (connection->receive_length == 0) return 0;

  const byte* frame = connection->receive_buffer;
  int type = frame[0];
  int length = static_cast<int>(COM_GetLittle(frame + 1, 2));

  SZ_Clear(&network_message);
  SZ_AppendBytes(&network_message, frame + LOOP_FRAME_HEADER, length);

  connection->receive_length -= Loop_PaddedLength(length + LOOP_FRAME_HEADER);
  if (connection->receive_length > 0)
    std::memmove(connection->receive_buffer,
                 connection->receive_buffer + Loop_PaddedLength(length + LOOP_FRAME_HEADER),
                 static_cast<std::size_t>(connection->receive_length));

  ksocket* peer = Loop_Peer(connection);
  if (peer && type == LOOP_FRAME_RELIABLE) peer->can_send = 1;
  return type;
}

// Writes one frame at the end of the peer's buffer (the caller checked the room).
static void Loop_WriteFrame(ksocket* peer, int type, const sizebuf* message) {
  byte* frame = peer->receive_buffer + peer->receive_length;
  frame[0] = static_cast<byte>(type);
  COM_PutLittle(frame + 1, static_cast<uint32_t>(message->length), 2);
  frame[3] = 0;
  if (message->length > 0)
    std::memcpy(frame + LOOP_FRAME_HEADER, message->data, static_cast<std::size_t>(message->length));
  peer->receive_length = Loop_PaddedLength(peer->receive_length + message->length + LOOP_FRAME_HEADER);
}

// True when a frame for the message fits behind what the peer already holds.
static bool Loop_Fits(const ksocket* peer, const sizebuf* message) {
  return message->length <= NET_MAX_MESSAGE - LOOP_FRAME_HEADER - peer->receive_length;
}

// Drops the oldest unread unreliable frames of the peer until the message fits or
// none is left. A reliable sender that waits for its last message to be read finds
// only unreliable frames here, so whatever it may queue (a buffer's worth) is
// always delivered, at the cost of datagrams that the peer could lose anyway.
static void Loop_MakeRoom(ksocket* peer, const sizebuf* message) {
  int read = 0;
  int kept = 0;
  while (read < peer->receive_length) {
    const byte* frame = peer->receive_buffer + read;
    const int size = Loop_PaddedLength(static_cast<int>(COM_GetLittle(frame + 1, 2)) + LOOP_FRAME_HEADER);
    const int left = kept + (peer->receive_length - read);
    const bool fits = message->length <= NET_MAX_MESSAGE - LOOP_FRAME_HEADER - left;
    if (fits) break;
    if (frame[0] != LOOP_FRAME_UNRELIABLE) {
      if (kept != read) std::memmove(peer->receive_buffer + kept, frame, static_cast<std::size_t>(size));
      kept += size;
    }
    read += size;
  }
  if (kept == read) return;
  const int rest = peer->receive_length - read;
  if (rest > 0)
    std::memmove(peer->receive_buffer + kept, peer->receive_buffer + read, static_cast<std::size_t>(rest));
  peer->receive_length = kept + rest;
}

int Loop_SendMessage(ksocket* connection, const sizebuf* message) {
  ksocket* peer = Loop_Peer(connection);
  if (!peer) return -1;
  if (!Loop_Fits(peer, message)) Loop_MakeRoom(peer, message);
  if (!Loop_Fits(peer, message)) Sys_Error("Loop_SendMessage: overflow\n");
  Loop_WriteFrame(peer, LOOP_FRAME_RELIABLE, message);
  connection->can_send = 0;
  return 1;
}

int Loop_SendUnreliable(ksocket* connection, const sizebuf* message) {
  ksocket* peer = Loop_Peer(connection);
  if (!peer) return -1;
  if (!Loop_Fits(peer, message)) return 0;
  Loop_WriteFrame(peer, LOOP_FRAME_UNRELIABLE, message);
  return 1;
}

int Loop_CanSend(ksocket* connection) {
  if (!Loop_Peer(connection)) return 0;
  return connection->can_send;
}

int Loop_CanSendUnreliable(ksocket* connection) {
  (void)connection;
  return 1;
}

void Loop_Close(ksocket* connection) {
  ksocket* peer = Loop_Peer(connection);
  if (peer) Loop_SetPeer(peer, nullptr);
  Loop_Reset(connection);
  if (connection == loop_client)
    loop_client = nullptr;
  else
    loop_server = nullptr;
}
