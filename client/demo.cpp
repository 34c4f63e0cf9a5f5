// Demos: "record" appends every server message read by CL_GetMessage to a file as
// a block (little-endian length, the three view angles, the message bytes) after
// a header line with the forced CD track; "playdemo" reads the blocks back in
// place of the network, paced by the client clock, and "timedemo" reads one block
// per frame and reports the frame rate. A demo is outside data: a damaged one ends
// playback or the game with a host error, never the program.
#include "client/demo.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/client_main.h"
#include "client/screen.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/files.h"
#include "core/msg.h"
#include "core/sizebuf.h"
#include "core/text.h"
#include "host/host.h"
#include "net/net.h"
#include "platform/ps2/sys.h"
#include "server/protocol.h"

namespace {

// Bytes of the demo left to read: a demo inside a pack ends with its member.
int demo_bytes_left;
// The name of the demo playing, with its extension, for the message of an early end.
char demo_playing_name[DEMO_NAME_SIZE];

// A forced track of more digits than this is kept at this.
constexpr int32_t DEMO_TRACK_LIMIT = 1000000000;

// Reads count bytes of the demo; false when the demo ends first.
bool CL_DemoRead(void* data, int count) {
  if (count > demo_bytes_left) return false;
  if (std::fread(data, 1, static_cast<size_t>(count), cl_session.demo_file) != static_cast<size_t>(count))
    return false;
  demo_bytes_left -= count;
  return true;
}

int32_t CL_LittleLong(const byte* bytes) {
  const uint32_t u = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                     static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return static_cast<int32_t>(u);
}

void CL_PutLittleLong(byte* bytes, uint32_t u) {
  for (int i = 0; i < 4; i++) bytes[i] = static_cast<byte>(u >> (8 * i));
}

// The header line: the forced CD track as decimal text.
int CL_ReadDemoTrack() {
  int64_t track = 0;
  bool negative = false;
  byte c;
  while (CL_DemoRead(&c, 1) && c != '\n') {
    if (c == '-') {
      negative = true;
    } else {
      track = track * 10 + (c - '0');
      if (track > DEMO_TRACK_LIMIT) track = DEMO_TRACK_LIMIT;
      if (track < -DEMO_TRACK_LIMIT) track = -DEMO_TRACK_LIMIT;
    }
  }
  return static_cast<int>(negative ? -track : track);
}

// A demo whose file ends before its disconnect block ends as a finished one does:
// the attract loop goes on, or the client disconnects and the console comes up.
// Stopping playback alone would leave the client signed on to the demo's world,
// its last frame frozen and the loop stalled.
void CL_EndDemoEarly() {
  Con_PrintFormatted("Demo %s ends early.\n", demo_playing_name);
  // The next demo is queued while the client is still signed on, so that the
  // loading screen goes up over the last frame as it does after a finished demo;
  // once playback has stopped the client is no longer connected and none would.
  CL_PlayNextDemoOrDisconnect();
  // With no demo next, the disconnect above has already stopped playback and a
  // time demo has reported there; otherwise playback stops (and reports) here.
  CL_StopDemoPlayback();
}

// The next block into the network message: 1, or 0 when the demo ends.
int CL_ReadDemoBlock() {
  byte header[DEMO_BLOCK_HEADER];
  if (!CL_DemoRead(header, sizeof(header))) {
    CL_EndDemoEarly();
    return 0;
  }
  const int32_t length = CL_LittleLong(header);
  for (int i = 0; i < 3; i++) {
    cl.message_view_angles[1][i] = cl.message_view_angles[0][i];
    const int32_t word = CL_LittleLong(header + 4 + 4 * i);
    std::memcpy(&cl.message_view_angles[0][i], &word, sizeof(float));
  }
  if (length > MAX_MSGLEN) Host_Error("Demo message > MAX_MSGLEN");
  if (length < 0) Host_Error("Demo message length %i is negative", static_cast<int>(length));
  if (!CL_DemoRead(network_message.data, length)) {
    CL_EndDemoEarly();
    return 0;
  }
  network_message.length = length;
  return 1;
}

// A demo that cannot be played stops the attract loop. The loading screen that the
// loop put up for it comes down: nothing will load to end it.
void CL_RefusePlayback() {
  cl_session.demo_number = -1;
  SCR_EndLoadingScreen();
}

// Opens the named demo and starts playback; false when it cannot be opened.
bool CL_StartPlayback(const char* argument) {
  CL_DisconnectFromServer();

  char name[DEMO_NAME_SIZE];
  if (COM_StringLength(argument) + 4 >= DEMO_NAME_SIZE) {
    Con_PrintFormatted("Demo name too long.\n");
    CL_RefusePlayback();
    return false;
  }
  COM_CopyString(name, argument);
  COM_AddDefaultExtension(name, sizeof(name), ".dem");
  Con_PrintFormatted("Playing demo from %s.\n", name);

  std::FILE* file = nullptr;
  const int length = COM_OpenFileStream(name, &file);
  if (!file) {
    Con_PrintFormatted("ERROR: couldn't open.\n");
    CL_RefusePlayback();
    return false;
  }
  cl_session.demo_file = file;
  demo_bytes_left = length;
  COM_CopyString(demo_playing_name, name);
  cl_session.demo_playback = 1;
  cl_session.state = CONNECTION_CONNECTED;
  cl_session.forced_cd_track = CL_ReadDemoTrack();
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading

int CL_GetMessage() {
  if (cl_session.demo_playback) {
    if (cl_session.signon == CLIENT_SIGNONS) {
      if (cl_session.time_demo) {
        // One block per frame; the clock starts at the second frame.
        if (host_globals.frame_count == cl_session.time_demo_last_frame) return 0;
        cl_session.time_demo_last_frame = host_globals.frame_count;
        if (host_globals.frame_count == cl_session.time_demo_start_frame + 1)
          cl_session.time_demo_start_time = static_cast<float>(host_globals.real_time);
      } else if (cl.time <= cl.message_times[0]) {
        return 0;  // the client clock has not reached the newest message yet
      }
    }
    return CL_ReadDemoBlock();
  }

  int result;
  for (;;) {
    result = NET_GetMessage(cl_session.connection);
    if (result != 1 && result != 2) return result;
    if (network_message.length != 1 || network_message.data[0] != svc_nop) break;
    Con_PrintFormatted("<-- server to client keepalive\n");
  }
  if (cl_session.demo_recording) CL_WriteDemoBlock();
  return result;
}

// ---------------------------------------------------------------------------
// Recording

void CL_WriteDemoBlock() {
  byte header[DEMO_BLOCK_HEADER];
  CL_PutLittleLong(header, static_cast<uint32_t>(network_message.length));
  for (int i = 0; i < 3; i++) {
    uint32_t word;
    std::memcpy(&word, &cl.view_angles[i], sizeof(word));
    CL_PutLittleLong(header + 4 + 4 * i, word);
  }
  std::FILE* file = cl_session.demo_file;
  const size_t length = static_cast<size_t>(network_message.length);
  if (std::fwrite(header, 1, sizeof(header), file) != sizeof(header) ||
      std::fwrite(network_message.data, 1, length, file) != length || std::fflush(file)) {
    // A recording that cannot be written ends here rather than going on silently.
    Con_PrintFormatted("ERROR: couldn't write the demo, recording stopped.\n");
    std::fclose(file);
    cl_session.demo_file = nullptr;
    cl_session.demo_recording = 0;
  }
}

void CL_StopRecording() {
  if (!cl_session.demo_recording) return;
  SZ_Clear(&network_message);
  MSG_WriteByte(&network_message, svc_disconnect);
  CL_WriteDemoBlock();
  if (cl_session.demo_file) std::fclose(cl_session.demo_file);
  cl_session.demo_file = nullptr;
  cl_session.demo_recording = 0;
  Con_PrintFormatted("Completed demo\n");
}

void CL_Stop_f() {
  if (command_source != COMMAND_FROM_LOCAL) return;
  if (!cl_session.demo_recording) {
    Con_PrintFormatted("Not recording a demo.\n");
    return;
  }
  CL_StopRecording();
}

void CL_Record_f() {
  if (command_source != COMMAND_FROM_LOCAL) return;

  const int count = Cmd_ArgCount();
  if (count < 2 || count > 4 || !Cmd_Argument(1)[0]) {
    Con_PrintFormatted("record <demoname> [<map> [cd track]]\n");
    return;
  }
  // Always a ".dem" file, other extensions kept in front of it: "record pak0.pak"
  // never overwrites the archive.
  char path[MAX_OSPATH];
  if (!COM_CommandFilePath(path, Cmd_Argument(1), ".dem", "Demo name too long.\n")) return;
  if (count == 2 && cl_session.state == CONNECTION_CONNECTED) {
    Con_PrintFormatted(
        "Can not record - already connected to server\nClient demo recording must be started before "
        "connecting\n");
    return;
  }

  int track = -1;
  if (count == 4) {
    track = COM_ParseInt(Cmd_Argument(3));
    Con_PrintFormatted("Forcing CD track to %i\n", track);
  }

  // The map starts before the file opens; its line replaces this one's arguments.
  if (count > 2) {
    char line[CBUF_LINE_SIZE];
    std::snprintf(line, sizeof(line), "map %s", Cmd_Argument(2));
    Cmd_ExecuteLine(line, COMMAND_FROM_LOCAL);
  }

  Con_PrintFormatted("recording to %s.\n", path);
  // A recording still running is finished first, so that its file is complete.
  CL_StopRecording();
  std::FILE* file = Sys_OpenStream(path, "wb");
  if (!file) {
    Con_PrintFormatted("ERROR: couldn't open.\n");
    return;
  }
  cl_session.demo_file = file;
  cl_session.forced_cd_track = track;
  std::fprintf(file, "%i\n", track);
  cl_session.demo_recording = 1;
}

// ---------------------------------------------------------------------------
// Playback

void CL_PlayDemo_f() {
  if (command_source != COMMAND_FROM_LOCAL) return;
  if (Cmd_ArgCount() != 2) {
    Con_PrintFormatted("play <demoname> : plays a demo\n");
    return;
  }
  CL_StartPlayback(Cmd_Argument(1));
}

void CL_TimeDemo_f() {
  if (command_source != COMMAND_FROM_LOCAL) return;
  if (Cmd_ArgCount() != 2) {
    Con_PrintFormatted("timedemo <demoname> : gets demo speeds\n");
    return;
  }
  // A demo that does not open leaves the frame-rate limit in place.
  if (!CL_StartPlayback(Cmd_Argument(1))) return;
  cl_session.time_demo = 1;
  cl_session.time_demo_start_frame = host_globals.frame_count;
  cl_session.time_demo_last_frame = -1;
  cl_session.time_demo_start_time = static_cast<float>(host_globals.real_time);
}

void CL_StopDemoPlayback() {
  if (!cl_session.demo_playback) return;
  std::fclose(cl_session.demo_file);
  cl_session.demo_file = nullptr;
  cl_session.demo_playback = 0;
  cl_session.state = CONNECTION_DISCONNECTED;
  if (cl_session.time_demo) CL_ReportTimeDemo();
}

void CL_ReportTimeDemo() {
  cl_session.time_demo = 0;
  const int frames = host_globals.frame_count - cl_session.time_demo_start_frame - 1;
  double seconds = host_globals.real_time - static_cast<double>(cl_session.time_demo_start_time);
  if (!seconds) seconds = 1;
  Con_PrintFormatted("%i frames %5.1f seconds %5.1f fps\n", frames, seconds, frames / seconds);
}
