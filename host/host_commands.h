// The host's console commands: starting, changing and ending games, the
// connection, chat, cheats, the sign-on steps a client asks for, model inspection
// through the "viewthing" entity and the attract loop of demos.
#pragma once

constexpr float HOST_VERSION = 1.09f;
constexpr int HOST_PLAYER_NAME_MAX = 15;  // characters of a player name
constexpr int HOST_CHAT_LINE_MAX = 63;    // characters of a chat line with its newline
constexpr int HOST_LEVEL_NAME_MAX = 63;   // characters of a level name

// Registers the commands in their order ("save" and "load" among them).
void Host_InitCommands();

// Ends the run as "quit" does once confirmed: the client disconnects (a recording
// gets its end), the server shuts down, the console resets.
void Host_Quit();

void Host_Status_f();
void Host_Quit_f();
void Host_God_f();
void Host_Notarget_f();
void Host_Fly_f();
void Host_Map_f();
void Host_Restart_f();
void Host_Changelevel_f();
void Host_Connect_f();
void Host_Reconnect_f();
void Host_Name_f();
void Host_Noclip_f();
void Host_Version_f();
void Host_Say_f();
void Host_SayTeam_f();
void Host_Tell_f();
void Host_Color_f();
void Host_Kill_f();
void Host_Pause_f();
void Host_PreSpawn_f();
void Host_Spawn_f();
void Host_Begin_f();
void Host_Kick_f();
void Host_Ping_f();
void Host_Give_f();
void Host_Startdemos_f();
void Host_Demos_f();
void Host_Stopdemo_f();
void Host_Viewmodel_f();
void Host_Viewframe_f();
void Host_Viewnext_f();
void Host_Viewprev_f();
