// The network layer: start-up and shutdown, the connection pool, the connection
// operations that dispatch through the driver table (recording them when "-record"
// is on), the poll list, the server search and the network's console commands.
#include "net/net.h"

#include <cstring>

#include "client/client.h"
#include "core/args.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/hunk.h"
#include "core/msg.h"
#include "core/sizebuf.h"
#include "core/text.h"
#include "net/loopback.h"
#include "net/vcr.h"
#include "platform/ps2/sys.h"
#include "server/server.h"

// The state before start-up: the default port, local searches, no recording file,
// and the one built-in driver.
network_state NET_InitialState() {
  network_state state{};
  state.default_port = NET_DEFAULT_PORT;
  state.slist_local = 1;
  state.vcr_file = -1;
  // The driver initialiser lists its slots in the order network_driver declares them, from name
  // and an uninitialised flag through peer_closed and a zero control socket, so adding or moving a
  // slot in the struct means updating this list to match.
  state.drivers[0] = {"Loopback",
                      0,
                      Loop_Init,
                      Loop_Listen,
                      Loop_FindServers,
                      Loop_Connect,
                      Loop_AcceptConnection,
                      Loop_GetMessage,
                      Loop_SendMessage,
                      Loop_SendUnreliable,
                      Loop_CanSend,
                      Loop_CanSendUnreliable,
                      Loop_Close,
                      Loop_Shutdown,
                      Loop_PeerClosed,
                      0};
  state.driver_count = 1;
  return state;
}

// Built during static initialisation, so the default port, driver 0 and the -1 recording file hold
// before NET_Init runs.
network_state net_state = NET_InitialState();

static console_variable net_messagetimeout{"net_messagetimeout", "300"};
static console_variable net_hostname{"hostname", "UNNAMED"};
static console_variable config_com_port{"_config_com_port", "0x3f8", 1};
static console_variable config_com_irq{"_config_com_irq", "4", 1};
static console_variable config_com_baud{"_config_com_baud", "57600", 1};
static console_variable config_com_modem{"_config_com_modem", "1", 1};
static console_variable config_modem_dialtype{"_config_modem_dialtype", "T", 1};
static console_variable config_modem_clear{"_config_modem_clear", "ATZ", 1};
static console_variable config_modem_init{"_config_modem_init", "", 1};
static console_variable config_modem_hangup{"_config_modem_hangup", "AT H", 1};

// The two polls of the server search.
static scheduled_poll slist_send_poll = {nullptr, 0.0, NET_SlistSendPoll, nullptr};
static scheduled_poll slist_receive_poll = {nullptr, 0.0, NET_SlistReceivePoll, nullptr};

// Playback means a recording file is open without "-record"; a zero vcr_file would count as an
// open file here, which is why the initial state sets -1.
int NET_IsPlayingBack() { return net_state.vcr_file != -1 && !net_state.recording; }

int NET_HaveClient() {
  // The client's connection state is 0 (no client) exactly when the host started
  // with "-dedicated", and it never returns to 0 once it left it.
  return cl_session.state != CONNECTION_DEDICATED;
}

double NET_RefreshTime() {
  net_state.time = static_cast<double>(Sys_ReadClock());
  return net_state.time;
}

// ---------------------------------------------------------------------------
// The pool

ksocket* NET_AllocKSocket() {
  // The pool refuses when the free list is empty or when active_connections, which this file never
  // changes, has reached max_clients.
  ksocket* connection = net_state.free_sockets;
  if (!connection || net_state.active_connections >= svs.max_clients) return nullptr;

  // The head of the free list moves to the front of the active list.
  net_state.free_sockets = connection->next;
  connection->next = net_state.active_sockets;
  net_state.active_sockets = connection;

  connection->opened_time = net_state.time;
  connection->last_receive_time = net_state.time;
  connection->disconnected = 0;
  connection->can_send = 1;
  // The owning driver comes from driver_level, the index that the connect and accept loops are
  // walking while they call the driver, so a driver should take records only from inside those
  // calls.
  connection->driver = net_state.driver_level;
  connection->driver_data = 0;
  connection->send_length = 0;
  connection->receive_length = 0;
  // Zeroing first leaves every byte after the text NUL.
  std::memset(connection->address_text, 0, sizeof(connection->address_text));
  COM_CopyString(connection->address_text, "UNSET ADDRESS");
  connection->server_side = 0;
  return connection;
}

void NET_FreeKSocket(ksocket* connection) {
  // Walking by link pointer unlinks a head record and an inner one the same way; a record not on
  // the active list is a fatal error.
  ksocket** link = &net_state.active_sockets;
  while (*link && *link != connection) link = &(*link)->next;
  if (!*link) Sys_Error("NET_FreeKSocket: not active\n");

  *link = connection->next;
  connection->disconnected = 1;
  connection->next = net_state.free_sockets;
  net_state.free_sockets = connection;
}

uint64_t NET_ConnectionIdentifier(const ksocket* connection) {
  if (!connection) return 0;
  // Pointer difference from the pool base: pool[0] gives 1 and pool[3] gives 4, while null gives
  // 0.
  return static_cast<uint64_t>(connection - net_state.pool) + 1;
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void NET_Init() {
  // Playback keeps only slot 0 and swaps its init for VCR_Init; the other loopback slots stay as
  // they are.
  if (COM_FindParm("-playback")) {
    net_state.driver_count = 1;
    net_state.drivers[0].init = VCR_Init;
  }
  if (COM_FindParm("-record")) net_state.recording = 1;

  // The value must follow the option: with "prog -port 27000" the option sits at index 1 of 3
  // arguments and argv[2] is parsed, while "-port" as the last argument is fatal.
  int port = COM_FindParm("-port");
  if (!port) port = COM_FindParm("-udpport");
  if (!port) port = COM_FindParm("-ipxport");
  if (port) {
    if (port >= com_argc - 1) Sys_Error("NET_Init: you must specify a number after -port");
    net_state.default_port = COM_ParseInt(com_argv[port + 1]);
  }
  net_state.host_port = net_state.default_port;

  int have_client = NET_HaveClient();
  // A program without a client always listens.
  net_state.listening = (COM_FindParm("-listen") || !have_client) ? 1 : 0;

  // One record per client slot, plus one for the local client: a limit of 4 with a client gives 5
  // records.
  net_state.pool_size = svs.client_limit + (have_client ? 1 : 0);
  net_state.pool =
      static_cast<ksocket*>(Hunk_Alloc(net_state.pool_size * static_cast<int>(sizeof(ksocket)), "ksocket"));
  for (int i = 0; i < net_state.pool_size; i++) {
    ksocket* connection = &net_state.pool[i];
    connection->disconnected = 1;
    connection->next = net_state.free_sockets;
    net_state.free_sockets = connection;
  }

  // Sized like a connection's buffers, so any message a driver hands up fits.
  SZ_Allocate(&network_message, NET_MAX_MESSAGE);

  Cvar_RegisterVariable(&net_messagetimeout);
  Cvar_RegisterVariable(&net_hostname);
  Cvar_RegisterVariable(&config_com_port);
  Cvar_RegisterVariable(&config_com_irq);
  Cvar_RegisterVariable(&config_com_baud);
  Cvar_RegisterVariable(&config_com_modem);
  Cvar_RegisterVariable(&config_modem_dialtype);
  Cvar_RegisterVariable(&config_modem_clear);
  Cvar_RegisterVariable(&config_modem_init);
  Cvar_RegisterVariable(&config_modem_hangup);

  Cmd_AddCommand("slist", NET_Slist_f);
  Cmd_AddCommand("listen", NET_Listen_f);
  Cmd_AddCommand("maxplayers", NET_MaxPlayers_f);
  Cmd_AddCommand("port", NET_Port_f);

  // A driver whose init returns -1 stays uninitialised and is skipped everywhere else; when
  // listening, each one that started is told to listen at once.
  for (net_state.driver_level = 0; net_state.driver_level < net_state.driver_count;
       net_state.driver_level++) {
    network_driver* driver = &net_state.drivers[net_state.driver_level];
    int control = driver->init();
    if (control == -1) continue;
    driver->initialized = 1;
    driver->control_socket = control;
    if (net_state.listening) driver->listen(1);
  }
}

void NET_ShutdownAll() {
  NET_RefreshTime();
  // The next link is saved first because freeing the record moves it to the free list and
  // overwrites its next.
  for (ksocket* connection = net_state.active_sockets; connection;) {
    ksocket* next = connection->next;
    NET_CloseKSocket(connection);
    connection = next;
  }

  // Only started drivers are shut down, and the flag is cleared so a second call shuts nothing
  // down again.
  for (net_state.driver_level = 0; net_state.driver_level < net_state.driver_count;
       net_state.driver_level++) {
    network_driver* driver = &net_state.drivers[net_state.driver_level];
    if (driver->initialized) {
      driver->shutdown();
      driver->initialized = 0;
    }
  }

  if (net_state.vcr_file != -1) {
    Con_PrintFormatted("Closing vcrfile.\n");
    Sys_CloseHandle(net_state.vcr_file);
    net_state.vcr_file = -1;
  }
}

// ---------------------------------------------------------------------------
// Connection operations

// Recording covers the server's side only: the connections that came through
// NET_AcceptConnection. A local client's own traffic would otherwise interleave
// with the server's records, and playback, which makes no client connections,
// could never match them.
static bool NET_Recorded(const ksocket* connection) { return net_state.recording && connection->server_side; }

ksocket* NET_ConnectToHost(const char* host) {
  NET_RefreshTime();
  // An empty host is treated as no host.
  if (host && !*host) host = nullptr;

  int last_driver = net_state.driver_count;
  bool found = false;
  // "local" limits the driver walk to driver 0 and skips any search.
  if (host && COM_CompareStringNoCase(host, "local") == 0) {
    last_driver = 1;
    found = true;
  }

  // A name from an earlier search is replaced by its connect text without searching again.
  if (!found && host && net_state.server_list_count) {
    for (int i = 0; i < net_state.server_list_count; i++) {
      if (COM_CompareStringNoCase(host, net_state.server_list[i].name) == 0) {
        host = net_state.server_list[i].connect_name;
        found = true;
        break;
      }
    }
  }

  // Otherwise a search runs to its end right here, with NET_RunPolls spun until the receive poll
  // clears slist_in_progress; it stays quiet when a host was named, and with no host a connection
  // is tried only when exactly one server answered.
  if (!found) {
    if (host) net_state.slist_silent = 1;
    NET_Slist_f();
    while (net_state.slist_in_progress) NET_RunPolls();

    if (!host) {
      if (net_state.server_list_count != 1) return nullptr;
      host = net_state.server_list[0].connect_name;
      Con_PrintFormatted("Connecting to...\n%s @ %s\n\n", net_state.server_list[0].name, host);
    }
    for (int i = 0; i < net_state.server_list_count; i++) {
      if (COM_CompareStringNoCase(host, net_state.server_list[i].name) == 0) {
        host = net_state.server_list[i].connect_name;
        break;
      }
    }
  }

  // The first initialised driver that returns a record wins, and driver_level is left at that
  // driver.
  for (net_state.driver_level = 0; net_state.driver_level < last_driver; net_state.driver_level++) {
    network_driver* driver = &net_state.drivers[net_state.driver_level];
    if (!driver->initialized) continue;
    ksocket* connection = driver->connect(host);
    if (connection) return connection;
  }

  // When no driver connects, the whole list found so far is printed.
  Con_PrintFormatted("\n");
  NET_PrintSlistHeader();
  NET_PrintSlistEntries();
  NET_PrintSlistEnd();
  return nullptr;
}

ksocket* NET_AcceptConnection() {
  NET_RefreshTime();
  for (net_state.driver_level = 0; net_state.driver_level < net_state.driver_count;
       net_state.driver_level++) {
    network_driver* driver = &net_state.drivers[net_state.driver_level];
    // When not listening, only driver 0 may accept.
    if (!net_state.listening && net_state.driver_level > 0) continue;
    if (!driver->initialized) continue;
    ksocket* connection = driver->accept_connection();
    if (!connection) continue;
    // server_side is set before anything is recorded, so NET_Recorded counts this connection from
    // now on; a miss is also recorded, as a null accept.
    connection->server_side = 1;
    if (net_state.recording) VCR_RecordAccept(connection);
    return connection;
  }
  if (net_state.recording) VCR_RecordAccept(nullptr);
  return nullptr;
}

int NET_GetMessage(ksocket* connection) {
  if (!connection) return -1;
  if (connection->disconnected) {
    Con_PrintFormatted("NET_GetMessage: disconnected socket\n");
    return -1;
  }

  NET_RefreshTime();
  int result = net_state.drivers[connection->driver].get_message(connection);

  // Only connections on drivers other than 0 time out: with the last receive at 10.0 and now
  // 320.5, 310.5 idle seconds exceed the default 300, so the record is closed and -1 returned.
  if (connection->driver != 0) {
    if (result == 0) {
      if (net_state.time - connection->last_receive_time > static_cast<double>(net_messagetimeout.value)) {
        NET_CloseKSocket(connection);
        return -1;
      }
    } else if (result > 0) {
      connection->last_receive_time = net_state.time;
    }
  }

  if (NET_Recorded(connection)) VCR_RecordGetMessage(connection, result);
  return result;
}

// The one path for both kinds of send, so the disconnected check and the recording hook are the
// same for each.
static int NET_Send(ksocket* connection, const sizebuf* message, bool reliable) {
  if (!connection) return -1;
  if (connection->disconnected) {
    Con_PrintFormatted("NET_SendMessage: disconnected socket\n");
    return -1;
  }

  NET_RefreshTime();
  network_driver* driver = &net_state.drivers[connection->driver];
  int result =
      reliable ? driver->send_message(connection, message) : driver->send_unreliable(connection, message);
  if (NET_Recorded(connection)) VCR_RecordSend(connection, result);
  return result;
}

int NET_SendMessage(ksocket* connection, const sizebuf* message) {
  return NET_Send(connection, message, true);
}

int NET_SendUnreliable(ksocket* connection, const sizebuf* message) {
  return NET_Send(connection, message, false);
}

int NET_CanSend(ksocket* connection) {
  // Null or free records report 0, not the -1 the other operations give.
  if (!connection || connection->disconnected) return 0;
  NET_RefreshTime();
  int result = net_state.drivers[connection->driver].can_send(connection);
  if (NET_Recorded(connection)) VCR_RecordCanSend(connection, result);
  return result;
}

void NET_CloseKSocket(ksocket* connection) {
  if (!connection || connection->disconnected) return;
  NET_RefreshTime();
  // The driver closes before the record is freed; loopback reads its peer from driver_data there.
  // The disconnected check makes a second close do nothing.
  net_state.drivers[connection->driver].close(connection);
  NET_FreeKSocket(connection);
}

int NET_PeerClosed(const ksocket* connection) {
  if (!connection || connection->disconnected) return 0;
  const network_driver* driver = &net_state.drivers[connection->driver];
  // A driver may leave peer_closed null.
  return driver->peer_closed ? driver->peer_closed(connection) : 0;
}

// Sends to the given client slots (see net.h).
int NET_SendToSlots(const sizebuf* message, int seconds, ksocket* const* connections, const int32_t* active,
                    int count) {
  // The work arrays hold NET_SEND_TO_ALL_SLOTS entries, so larger counts are cut.
  if (count > NET_SEND_TO_ALL_SLOTS) count = NET_SEND_TO_ALL_SLOTS;

  bool sent[NET_SEND_TO_ALL_SLOTS] = {};
  bool confirmed[NET_SEND_TO_ALL_SLOTS] = {};
  int pending = 0;
  // The first pass settles slots that need no waiting: no connection, inactive, or active on
  // driver 0, which is sent to at once; the rest are counted.
  for (int i = 0; i < count; i++) {
    if (!connections[i]) {
      sent[i] = confirmed[i] = true;  // takes no part
      continue;
    }
    if (!active[i] || connections[i]->driver == 0) {
      if (active[i]) NET_SendMessage(connections[i], message);
      sent[i] = confirmed[i] = true;
      continue;
    }
    pending++;
  }

  // Each pass sends to a slot once it can send, then waits for it to be able to send again;
  // meanwhile its incoming messages are read and left unused in network_message. The loop ends
  // only after a pass in which every slot was already done.
  double start = static_cast<double>(Sys_ReadClock());
  while (pending) {
    pending = 0;
    for (int i = 0; i < count; i++) {
      if (!sent[i]) {
        if (NET_CanSend(connections[i])) {
          sent[i] = true;
          NET_SendMessage(connections[i], message);
        } else {
          NET_GetMessage(connections[i]);
        }
        pending++;
        continue;
      }
      if (!confirmed[i]) {
        if (NET_CanSend(connections[i]))
          confirmed[i] = true;
        else
          NET_GetMessage(connections[i]);
        pending++;
      }
    }
    // The limit is checked after each full pass, so the count returned is that of the last pass,
    // slots finished during it included.
    if (static_cast<double>(Sys_ReadClock()) - start > seconds) break;
  }
  return pending;
}

// ---------------------------------------------------------------------------
// Polls

void NET_SchedulePoll(scheduled_poll* poll, double delay) {
  // The list stays sorted by due time: with records due at 1.0 and 2.0, a new one due at 2.0 goes
  // in front of the existing 2.0 record.
  poll->due_time = static_cast<double>(Sys_ReadClock()) + delay;

  // In front of the first record due at the same time or later.
  scheduled_poll** link = &net_state.poll_list;
  while (*link && (*link)->due_time < poll->due_time) link = &(*link)->next;
  poll->next = *link;
  *link = poll;
}

void NET_RunPolls() {
  NET_RefreshTime();
  while (net_state.poll_list && net_state.poll_list->due_time <= net_state.time) {
    scheduled_poll* poll = net_state.poll_list;
    // The record is unlinked before its procedure runs, so the procedure can schedule the same
    // record again.
    net_state.poll_list = poll->next;
    poll->procedure(poll->argument);
  }
}

// ---------------------------------------------------------------------------
// The server search and its list

void NET_PrintSlistHeader() {
  Con_PrintFormatted("Server          Map             Users\n");
  Con_PrintFormatted("--------------- --------------- -----\n");
  // Reset so the next entries print from the start of the list.
  net_state.slist_last_shown = 0;
}

void NET_PrintSlistEntries() {
  // Only entries added since the last call print, so repeated receive polls show each server once.
  for (int i = net_state.slist_last_shown; i < net_state.server_list_count; i++) {
    const server_list_entry* entry = &net_state.server_list[i];
    // An entry with max_users 0 prints without the users column.
    if (entry->max_users)
      Con_PrintFormatted("%-15.15s %-15.15s %2u/%2u\n", entry->name, entry->map,
                         static_cast<unsigned>(entry->users), static_cast<unsigned>(entry->max_users));
    else
      Con_PrintFormatted("%-15.15s %-15.15s\n", entry->name, entry->map);
  }
  net_state.slist_last_shown = net_state.server_list_count;
}

void NET_PrintSlistEnd() {
  if (net_state.server_list_count)
    Con_PrintFormatted("== end list ==\n\n");
  else
    Con_PrintFormatted("No Kelvo servers found.\n\n");
}

// Calls find_servers on every initialised driver that takes part in the search.
static void NET_FindServers(int transmit) {
  for (net_state.driver_level = 0; net_state.driver_level < net_state.driver_count;
       net_state.driver_level++) {
    network_driver* driver = &net_state.drivers[net_state.driver_level];
    // Clearing slist_local leaves driver 0 out of the search.
    if (!net_state.slist_local && net_state.driver_level == 0) continue;
    if (!driver->initialized) continue;
    driver->find_servers(transmit);
  }
}

void NET_SlistSendPoll(void* argument) {
  (void)argument;
  NET_FindServers(1);
  // Repeats every 0.75 seconds while under 0.5 seconds have passed since the start, so with prompt
  // polling it transmits at the start and at about 0.75 seconds.
  if (static_cast<double>(Sys_ReadClock()) - net_state.slist_start_time < 0.5)
    NET_SchedulePoll(&slist_send_poll, 0.75);
}

void NET_SlistReceivePoll(void* argument) {
  (void)argument;
  NET_FindServers(0);
  if (!net_state.slist_silent) NET_PrintSlistEntries();
  // Listens every 0.1 seconds until 1.5 seconds have passed; the last run ends the search and
  // restores the silent and local flags for the next one.
  if (static_cast<double>(Sys_ReadClock()) - net_state.slist_start_time < 1.5) {
    NET_SchedulePoll(&slist_receive_poll, 0.1);
    return;
  }
  if (!net_state.slist_silent) NET_PrintSlistEnd();
  net_state.slist_in_progress = 0;
  net_state.slist_silent = 0;
  net_state.slist_local = 1;
}

void NET_Slist_f() {
  // A search already running makes this call do nothing. Clearing the list after scheduling is
  // harmless because the polls run only from NET_RunPolls.
  if (net_state.slist_in_progress) return;
  if (!net_state.slist_silent) {
    Con_PrintFormatted("Looking for Kelvo servers...\n");
    NET_PrintSlistHeader();
  }
  net_state.slist_in_progress = 1;
  net_state.slist_start_time = static_cast<double>(Sys_ReadClock());
  NET_SchedulePoll(&slist_send_poll, 0.0);
  NET_SchedulePoll(&slist_receive_poll, 0.1);
  net_state.server_list_count = 0;
}

// ---------------------------------------------------------------------------
// Commands

void NET_Listen_f() {
  if (Cmd_ArgCount() != 2) {
    Con_PrintFormatted("\"listen\" is \"%u\"\n", net_state.listening ? 1u : 0u);
    return;
  }
  // Any nonzero argument means on; every started driver is told the new setting.
  net_state.listening = COM_ParseInt(Cmd_Argument(1)) ? 1 : 0;
  for (net_state.driver_level = 0; net_state.driver_level < net_state.driver_count;
       net_state.driver_level++) {
    network_driver* driver = &net_state.drivers[net_state.driver_level];
    if (driver->initialized) driver->listen(net_state.listening);
  }
}

void NET_MaxPlayers_f() {
  if (Cmd_ArgCount() != 2) {
    Con_PrintFormatted("\"maxplayers\" is \"%u\"\n", static_cast<unsigned>(svs.max_clients));
    return;
  }
  if (sv.active) {
    Con_PrintFormatted("maxplayers can not be changed while a server is running.\n");
    return;
  }

  int n = COM_ParseInt(Cmd_Argument(1));
  // Values below 1 become 1 quietly; values above the limit are cut and reported.
  if (n < 1) n = 1;
  if (n > svs.client_limit) {
    n = svs.client_limit;
    Con_PrintFormatted("\"maxplayers\" set to \"%u\"\n", static_cast<unsigned>(n));
  }

  // Listening follows the player count through queued commands, which run later than this one.
  if (n == 1 && net_state.listening) Cbuf_AddText("listen 0\n");
  if (n > 1 && !net_state.listening) Cbuf_AddText("listen 1\n");

  svs.max_clients = n;
  Cvar_Set("deathmatch", n == 1 ? "0" : "1");
}

void NET_Port_f() {
  if (Cmd_ArgCount() != 2) {
    Con_PrintFormatted("\"port\" is \"%u\"\n", static_cast<unsigned>(net_state.host_port));
    return;
  }
  int n = COM_ParseInt(Cmd_Argument(1));
  // The valid range is 1 to 65534.
  if (n < 1 || n > 65534) {
    Con_PrintFormatted("Bad value, must be between 1 and 65534\n");
    return;
  }
  net_state.default_port = n;
  net_state.host_port = n;
  // A listening host restarts its listening through queued commands so the drivers use the new
  // port.
  if (net_state.listening) {
    Cbuf_AddText("listen 0\n");
    Cbuf_AddText("listen 1\n");
  }
}

int NET_SendToAll(const sizebuf* message, int seconds) {
  // No client array means nothing is left unfinished.
  if (!svs.clients) return 0;
  ksocket* connections[NET_SEND_TO_ALL_SLOTS];
  int32_t active[NET_SEND_TO_ALL_SLOTS];
  int count = svs.max_clients < NET_SEND_TO_ALL_SLOTS ? svs.max_clients : NET_SEND_TO_ALL_SLOTS;
  for (int i = 0; i < count; i++) {
    connections[i] = svs.clients[i].connection;
    active[i] = svs.clients[i].active;
  }
  return NET_SendToSlots(message, seconds, connections, active, count);
}
