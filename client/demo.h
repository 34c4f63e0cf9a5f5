// Demos: the one reader that gives the client every server message.
#pragma once

// The next server message into the network message: during network play the
// network layer's result (0 none, 1 reliable, 2 unreliable, -1 failure); lone
// keep-alive bytes are dropped here.
int CL_GetMessage();
