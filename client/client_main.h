// The client's core: start-up, clearing for a level, connecting and
// disconnecting, the sign-on replies, the attract loop of demos, dynamic lights,
// placing entities between two server messages, and the per-frame read from and
// write to the server.
#pragma once

#include <cstdint>

struct console_variable;
struct dynamic_light;

// The client variables.
extern console_variable cl_name, cl_color, cl_upspeed, cl_forwardspeed, cl_backspeed, cl_sidespeed,
    cl_movespeedkey, cl_yawspeed, cl_pitchspeed, cl_anglespeedkey, cl_shownet, cl_nolerp, lookspring,
    lookstrafe, sensitivity, m_pitch, m_yaw, m_forward, m_side;

// Sign-on steps: 1 to 3 come from the server, 4 from the first entity update.
constexpr int CLIENT_SIGNONS = 4;
// Entity moves of more than this on any axis between two messages are not
// interpolated (a teleport).
constexpr float CLIENT_LERP_JUMP = 100;
// Server messages further apart are interpolated over this much time only.
constexpr float CLIENT_MAX_LERP_SPAN = 0.1f;

void CL_Initialize();
void CL_ClearClientState();
void CL_EstablishConnection(const char* host);
void CL_DisconnectFromServer();
void CL_Disconnect_f();
void CL_SignonReply();
void CL_PlayNextDemo();
// The end of a game or of a demo: the attract loop goes on with its next demo, or,
// when it is off or has nothing to play, the client disconnects (and the console
// comes up).
void CL_PlayNextDemoOrDisconnect();
void CL_Entities_f();

// A light for the key (an entity number; 0 matches no light), cleared; never null.
dynamic_light* CL_AllocateDynamicLight(int32_t key);
void CL_DecayDynamicLights();

float CL_ComputeLerpFraction();
void CL_LinkVisibleEntities();
int CL_ReadFromServer();
void CL_WriteToServer();

// Queues a command line for the server in the reliable message (code and text
// with its NUL). A line that does not fit what is left of the 1024-byte message
// is refused with a console message and 0 is returned; 1 when queued.
int CL_QueueServerCommand(const char* text);
