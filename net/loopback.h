// The loopback driver: driver 0, which joins the local client to the local server
// inside the one program by copying each message, framed, into the peer record's
// receive buffer.
#pragma once

#include "net/net.h"

struct sizebuf;

// Frame in a receive buffer: type (1 reliable, 2 unreliable), length low byte,
// length high byte, a pad byte, then the payload, padded to a multiple of 4.
constexpr int LOOP_FRAME_HEADER = 4;
constexpr int LOOP_FRAME_RELIABLE = 1;
constexpr int LOOP_FRAME_UNRELIABLE = 2;

// Driver state.
extern ksocket* loop_client;  // the client-side record, or null
extern ksocket* loop_server;  // the server-side record, or null
extern int loop_connect_pending;

// n rounded up to a multiple of 4.
constexpr int Loop_PaddedLength(int n) { return (n + 3) & ~3; }

// 1 for a loopback record whose other side has closed: nothing will ever read
// what is sent on it.
int Loop_PeerClosed(const ksocket* connection);

int Loop_Init();
void Loop_Listen(int on);
void Loop_FindServers(int transmit);
ksocket* Loop_Connect(const char* host);
ksocket* Loop_AcceptConnection();
int Loop_GetMessage(ksocket* connection);
int Loop_SendMessage(ksocket* connection, const sizebuf* message);
int Loop_SendUnreliable(ksocket* connection, const sizebuf* message);
int Loop_CanSend(ksocket* connection);
int Loop_CanSendUnreliable(ksocket* connection);
void Loop_Close(ksocket* connection);
void Loop_Shutdown();
