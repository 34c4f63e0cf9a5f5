// Demos: recordings of what the server sent, with the view angles at each message,
// played back in place of the network. CL_GetMessage is the client's one source of
// server messages, from the network (recorded while a demo records) or from a
// demo file.
#pragma once

constexpr int DEMO_NAME_SIZE = 256;    // the name "playdemo" opens
constexpr int DEMO_BLOCK_HEADER = 16;  // a block's length and three view angles

// The next server message into the network message: 1 when one was read, 0 when
// there is none yet; during network play the network layer's result (0 none, 1
// reliable, 2 unreliable, -1 failure). Lone keep-alive bytes are dropped here.
int CL_GetMessage();
// Appends the message just received to the recording as one block.
void CL_WriteDemoBlock();
// Ends playback (a time demo reports); nothing unless a demo plays.
void CL_StopDemoPlayback();
// Ends a recording with its last block (the disconnect); nothing unless recording.
void CL_StopRecording();
void CL_ReportTimeDemo();

// "record", "stop", "playdemo", "timedemo".
void CL_Record_f();
void CL_Stop_f();
void CL_PlayDemo_f();
void CL_TimeDemo_f();
