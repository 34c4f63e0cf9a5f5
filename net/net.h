// The network layer: the pool of connection records, the table of drivers every
// connection operation goes through, the time-ordered poll list, the server search
// and its list, and the commands "slist", "listen", "maxplayers" and "port".
#pragma once

#include <cstdint>

#include "core/defs.h"

struct sizebuf;

constexpr int NET_MAX_MESSAGE = 8192;    // a connection's send and receive buffers
constexpr int NET_NAME_LENGTH = 64;      // a connection's printable address
constexpr int MAX_NET_DRIVERS = 8;       // room in the driver table
constexpr int NET_SERVER_LIST_SIZE = 8;  // servers a search keeps
constexpr int NET_DEFAULT_PORT = 26000;
constexpr int NET_SEND_TO_ALL_SLOTS = 16;  // client slots NET_SendToAll serves

// One connection. Free records sit in the free list with `disconnected` 1; active
// ones in the active list.
struct ksocket {
  ksocket* next;             // link in the active or the free list
  double opened_time;        // network time when taken from the pool
  double last_receive_time;  // network time of the last message received
  int32_t disconnected;      // 1 while free
  int32_t can_send;          // 1 when a reliable message may be sent now (kept by the driver)
  int32_t driver;            // index of the owning driver in the driver table
  uint64_t driver_data;      // the driver's own word: loopback peer, or recorded identifier
  int32_t send_length;
  byte send_buffer[NET_MAX_MESSAGE];
  int32_t receive_length;
  byte receive_buffer[NET_MAX_MESSAGE];  // frames waiting to be read, in the driver's framing
  char address_text[NET_NAME_LENGTH];    // "UNSET ADDRESS" when taken from the pool
  // 1 when the connection came through NET_AcceptConnection: the recorder writes
  // the events of such connections only.
  int32_t server_side;
};

// One driver; the layer dispatches every connection operation through these slots.
struct network_driver {
  const char* name;
  int32_t initialized;  // set when init succeeded
  int (*init)();        // -1 when not available, else the control socket value
  void (*listen)(int on);
  void (*find_servers)(int transmit);
  ksocket* (*connect)(const char* host);
  ksocket* (*accept_connection)();
  int (*get_message)(ksocket* connection);  // -1 error, 0 none, 1 reliable, 2 unreliable
  int (*send_message)(ksocket* connection, const sizebuf* message);
  int (*send_unreliable)(ksocket* connection, const sizebuf* message);
  int (*can_send)(ksocket* connection);
  int (*can_send_unreliable)(ksocket* connection);
  void (*close)(ksocket* connection);
  void (*shutdown)();
  // 1 when the connection's other end has closed, so nothing will ever read what is
  // sent on it; null for a driver that cannot tell.
  int (*peer_closed)(const ksocket* connection);
  int32_t control_socket;
};

// One server found by a search.
struct server_list_entry {
  char name[16];
  char map[16];
  char connect_name[32];  // the text to pass to connect
  int32_t users;
  int32_t max_users;
  int32_t driver;  // index of the driver that found it
};

// A poll procedure waiting in the poll list.
struct scheduled_poll {
  scheduled_poll* next;
  double due_time;  // clock time
  void (*procedure)(void* argument);
  void* argument;
};

// The layer's state.
struct network_state {
  ksocket* active_sockets;
  ksocket* free_sockets;
  ksocket* pool;  // the pool's records, back to back (a record's index is its identity)
  int pool_size;
  int listening;
  int host_port;
  int default_port;
  int active_connections;  // raised by the server on accept, lowered when it drops a client
  int slist_in_progress;
  int slist_silent;
  int slist_local;
  double slist_start_time;
  int slist_last_shown;  // entries of the list already printed
  server_list_entry server_list[NET_SERVER_LIST_SIZE];
  int server_list_count;
  scheduled_poll* poll_list;
  double time;       // network time: the clock as a double
  int driver_level;  // the driver being walked; connect and accept stamp it on new records
  network_driver drivers[MAX_NET_DRIVERS];
  int driver_count;
  int vcr_file;   // the recording or playback file, -1 when none; opened by the host start-up
  int recording;  // set by "-record"
};

extern network_state net_state;
// The state before start-up: the default port, local searches, no recording file
// and the one built-in driver.
network_state NET_InitialState();
// Every get_message places its message here (storage allocated by NET_Init).
// Declared with the readers in core/msg.h: extern sizebuf network_message;

// Start-up, shutdown, polls.
void NET_Init();
void NET_ShutdownAll();
// Runs every poll whose due time has come, earliest first. A procedure may
// reschedule its own record; with no delay it would run again in the same call
// while the clock stands, so the search's polls always wait.
void NET_RunPolls();
// Due at the clock now plus the delay, in front of records due at the same time.
void NET_SchedulePoll(scheduled_poll* poll, double delay);
double NET_RefreshTime();

// Connection operations; a null connection is allowed everywhere.
ksocket* NET_ConnectToHost(const char* host);
ksocket* NET_AcceptConnection();
int NET_GetMessage(ksocket* connection);
int NET_SendMessage(ksocket* connection, const sizebuf* message);
int NET_SendUnreliable(ksocket* connection, const sizebuf* message);
int NET_CanSend(ksocket* connection);
void NET_CloseKSocket(ksocket* connection);
// Whether the connection's other end has closed, as its driver tells: 1 when
// nothing will ever read what is sent on it; 0 when it may be, when the driver
// cannot tell, and for no connection.
int NET_PeerClosed(const ksocket* connection);
// Sends the message reliably to client slots, waiting at most `seconds`; returns
// how many were still unfinished when time ran out. Each slot is its connection
// (null: takes no part) and its active flag; at most NET_SEND_TO_ALL_SLOTS are
// served. An inactive slot with a connection is done at once; an active one on
// driver 0 gets the message at once; the others are sent to when they can send
// and then waited for until they can send again (their peer read it).
int NET_SendToSlots(const sizebuf* message, int seconds, ksocket* const* connections, const int32_t* active,
                    int count);
// NET_SendToSlots over the first max-clients slots of the server's client array.
int NET_SendToAll(const sizebuf* message, int seconds);

// Whether a network recording is being played back: the server's side of the
// recorded run is replayed and no client-side connection can be made.
int NET_IsPlayingBack();

// Whether the program has a client (its connection state is not 0: not a
// dedicated server).
int NET_HaveClient();

// Driver services.
ksocket* NET_AllocKSocket();
void NET_FreeKSocket(ksocket* connection);
// A connection's identity for the recorder: its index in the pool plus one, stable
// from run to run and never 0.
uint64_t NET_ConnectionIdentifier(const ksocket* connection);

// Server search.
void NET_PrintSlistHeader();
void NET_PrintSlistEntries();
void NET_PrintSlistEnd();
void NET_SlistSendPoll(void* argument);
void NET_SlistReceivePoll(void* argument);
// Starts a search as "slist" does (the search menu clears slist_local first and
// sets slist_silent).
void NET_Slist_f();
void NET_Listen_f();
void NET_MaxPlayers_f();
void NET_Port_f();
