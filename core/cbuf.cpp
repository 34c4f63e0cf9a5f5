// The command buffer: queued command text, cut into lines at ';' (outside quotes)
// or a newline and executed once per host frame. It also keeps track of how deeply
// alias expansions are nested in the queued text, so a runaway alias cannot keep a
// frame going for ever.
#include "core/cbuf.h"

#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/console.h"
#include "core/sizebuf.h"
#include "core/zone.h"

sizebuf command_buffer;
int command_wait;

// An expansion stays open while its last line runs, so an alias whose last line
// expands an alias again nests deeper instead of starting afresh.
cbuf_expansion_state cbuf_expansions;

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

  // Text put in front while an expansion's line runs belongs to that expansion and
  // to the ones around it: each reaches further, by the text put in front of it.
  cbuf_expansion_state& expansions = cbuf_expansions;
  for (int i = 0; i < expansions.count; i++) {
    expansions.end[i] += added;
    if (expansions.end[i] > command_buffer.length) expansions.end[i] = command_buffer.length;
  }
  return added;
}

void Cbuf_PrependText(const char* text) { Cbuf_Prepend(text, false); }

// Removes count bytes from the front of the buffer.
static void Cbuf_RemoveFront(int count) {
  if (count >= command_buffer.length) {
    command_buffer.length = 0;
  } else {
    std::memmove(command_buffer.data, command_buffer.data + count, command_buffer.length - count);
    command_buffer.length -= count;
  }
  for (int i = 0; i < cbuf_expansions.count; i++) cbuf_expansions.end[i] -= count;
}

int Cbuf_ExpansionDepth() { return cbuf_expansions.count; }

void Cbuf_PrependExpansion(expansion_kind kind, const char* name, const char* text) {
  int added = Cbuf_Prepend(text, true);
  cbuf_expansion_state& expansions = cbuf_expansions;
  if (!added || expansions.count >= MAX_ALIAS_DEPTH) return;
  expansions.end[expansions.count] = added;
  expansions.kind[expansions.count] = kind;
  std::snprintf(expansions.name[expansions.count], sizeof(expansions.name[0]), "%s", name);
  expansions.count++;
}

static bool Cbuf_IsExpansionOf(int index, expansion_kind kind, const char* name) {
  const cbuf_expansion_state& expansions = cbuf_expansions;
  return expansions.kind[index] == kind &&
         !std::strncmp(expansions.name[index], name, CBUF_EXPANSION_NAME - 1);
}

// A runaway expands an alias or a script within itself over and over: it starts
// at the outermost open expansion of a name that is open again further in, or
// that is being expanded again now. That expansion's text holds all of the
// runaway's, and nothing its caller queued after it. Without such a repeat the
// nesting is deep but finite, and only the expansion refused is dropped.
void Cbuf_DropRunaway(expansion_kind kind, const char* name) {
  cbuf_expansion_state& expansions = cbuf_expansions;
  int runaway = -1;
  for (int i = 0; i < expansions.count && runaway < 0; i++) {
    if (Cbuf_IsExpansionOf(i, kind, name)) runaway = i;
    for (int j = i + 1; j < expansions.count && runaway < 0; j++)
      if (Cbuf_IsExpansionOf(j, expansions.kind[i], expansions.name[i])) runaway = i;
  }
  if (runaway < 0) return;

  Cbuf_RemoveFront(expansions.end[runaway] > 0 ? expansions.end[runaway] : 0);
  expansions.count = runaway;
}

// Forgets the expansions whose text has all been run.
static void Cbuf_PopFinishedExpansions() {
  cbuf_expansion_state& expansions = cbuf_expansions;
  while (expansions.count && expansions.end[expansions.count - 1] <= 0) expansions.count--;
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
  cbuf_expansions.count = 0;
}
