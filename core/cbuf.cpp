// The command buffer: queued command text, cut into lines at ';' (outside quotes)
// or a newline and executed once per host frame. It also keeps track of how deeply
// alias expansions are nested in the queued text, so a runaway alias cannot keep a
// frame going for ever.
#include "core/cbuf.h"

#include <cstring>

#include "core/cmd.h"
#include "core/console.h"
#include "core/sizebuf.h"
#include "core/zone.h"

sizebuf command_buffer;
int command_wait;

// Alias expansions still queued at the front of the buffer, outermost first: each
// entry is the number of bytes from the front that the expansion still owns. An
// expansion stays counted while its last line runs, so an alias whose last line
// expands an alias again nests deeper instead of starting afresh.
static int expansion_end[MAX_ALIAS_DEPTH];
static int expansion_count;

void Cbuf_Init() { SZ_Allocate(&command_buffer, CBUF_SIZE); }

void Cbuf_AddText(const char* text) {
  int length = static_cast<int>(std::strlen(text));
  if (command_buffer.length + length >= command_buffer.capacity) {
    Con_PrintFormatted("Cbuf_AddText: overflow\n");
    return;
  }
  SZ_AppendBytes(&command_buffer, text, length);
}

// Puts text in front; returns the number of bytes it added there (0 when the text
// itself did not fit). When the queued rest no longer fits behind it, the rest is
// cut after its last whole line and the console says how much was dropped. With
// end_line, text whose last line has no line end (a script saved without one, or
// a binary file) gets one, so that the line cannot run on into the first line
// queued behind it; text that would fit only without that line end is refused
// whole, as any text too long for the buffer is.
static int Cbuf_Prepend(const char* text, bool end_line) {
  int saved_length = command_buffer.length;
  char* saved = nullptr;
  if (saved_length) {
    saved = static_cast<char*>(Z_Malloc(saved_length));
    std::memcpy(saved, command_buffer.data, saved_length);
    SZ_Clear(&command_buffer);
  }

  const int length = static_cast<int>(std::strlen(text));
  if (end_line && length && text[length - 1] != '\n') {
    if (length + 1 >= command_buffer.capacity) {
      Con_PrintFormatted("Cbuf_AddText: overflow\n");
    } else {
      SZ_AppendBytes(&command_buffer, text, length);
      SZ_AppendBytes(&command_buffer, "\n", 1);
    }
  } else {
    Cbuf_AddText(text);
  }
  int added = command_buffer.length;

  if (saved) {
    int room = command_buffer.capacity - 1 - command_buffer.length;
    int keep = saved_length;
    if (keep > room) {
      // Never leave half a line queued: a cut command could do something else.
      keep = room;
      while (keep > 0 && saved[keep - 1] != '\n') keep--;
      Con_PrintFormatted("Cbuf_PrependText: buffer full, %i characters dropped\n", saved_length - keep);
    }
    if (keep) SZ_AppendBytes(&command_buffer, saved, keep);
    Z_Free(saved);
  }

  // Every queued expansion now reaches further, by the text put in front of it.
  for (int i = 0; i < expansion_count; i++) {
    expansion_end[i] += added;
    if (expansion_end[i] > command_buffer.length) expansion_end[i] = command_buffer.length;
  }
  return added;
}

void Cbuf_PrependText(const char* text) { Cbuf_Prepend(text, false); }

int Cbuf_ExpansionDepth() { return expansion_count; }

void Cbuf_PrependExpansion(const char* text) {
  int added = Cbuf_Prepend(text, true);
  if (added && expansion_count < MAX_ALIAS_DEPTH) expansion_end[expansion_count++] = added;
}

void Cbuf_DropExpansions() {
  if (!expansion_count) return;
  int count = expansion_end[0];  // the outermost expansion holds all the inner ones
  if (count > command_buffer.length) count = command_buffer.length;
  std::memmove(command_buffer.data, command_buffer.data + count, command_buffer.length - count);
  command_buffer.length -= count;
  expansion_count = 0;
}

// Removes count bytes from the front of the buffer.
static void Cbuf_RemoveFront(int count) {
  if (count >= command_buffer.length) {
    command_buffer.length = 0;
  } else {
    std::memmove(command_buffer.data, command_buffer.data + count, command_buffer.length - count);
    command_buffer.length -= count;
  }
  for (int i = 0; i < expansion_count; i++) expansion_end[i] -= count;
}

// Forgets the expansions whose text has all been run.
static void Cbuf_PopFinishedExpansions() {
  while (expansion_count && expansion_end[expansion_count - 1] <= 0) expansion_count--;
}

void Cbuf_ExecuteBuffered() {
  char line[CBUF_LINE_SIZE];

  while (command_buffer.length) {
    Cbuf_PopFinishedExpansions();

    // The line ends at a ';' outside quotes, at any newline, or at the end.
    const char* text = reinterpret_cast<const char*>(command_buffer.data);
    int quotes = 0;
    int i;
    for (i = 0; i < command_buffer.length; i++) {
      if (text[i] == '"') quotes++;
      if (!(quotes & 1) && text[i] == ';') break;
      if (text[i] == '\n') break;
    }

    // A line longer than the line buffer is cut; the rest of it is dropped.
    int copied = i < CBUF_LINE_SIZE - 1 ? i : CBUF_LINE_SIZE - 1;
    std::memcpy(line, text, copied);
    line[copied] = 0;

    Cbuf_RemoveFront(i + 1);

    Cmd_ExecuteLine(line, COMMAND_FROM_LOCAL);

    if (command_wait) {
      // The rest waits for the next frame.
      command_wait = 0;
      break;
    }
  }

  // Nesting is counted within one frame's run.
  expansion_count = 0;
}
