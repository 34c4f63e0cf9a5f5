// Demos: the reader of server messages that the client's parser and the loading
// keep-alive use; it drops the server's lone keep-alive bytes.
//
// DEMOS: recording appends each message read here as a block; playback reads the
// blocks from the demo file instead of the network ("record", "stop", "playdemo",
// "timedemo", CL_StopDemoPlayback).
#include "client/demo.h"

#include "client/client.h"
#include "core/console.h"
#include "core/msg.h"
#include "net/net.h"
#include "server/protocol.h"

int CL_GetMessage() {
  int result;
  for (;;) {
    result = NET_GetMessage(cl_session.connection);
    if (result != 1 && result != 2) return result;
    if (network_message.length != 1 || network_message.data[0] != svc_nop) return result;
    Con_PrintFormatted("<-- server to client keepalive\n");
  }
}
