// The command buffer: text queued from scripts, bindings, the console line, the
// command line and the server, cut into lines and run once per host frame.
#pragma once

#include "core/cmd.h"

struct sizebuf;

constexpr int CBUF_SIZE = 8192;       // bytes of queued text; one byte stays unused
constexpr int CBUF_LINE_SIZE = 1024;  // one line as executed, with its NUL

// The buffer itself (plain text, no terminating NUL). Tests read its length.
extern sizebuf command_buffer;

// Set by "wait": buffer execution stops for this frame after the current line.
extern int command_wait;

void Cbuf_Init();
// Appends the text; when it does not fit whole the console says so and drops it.
void Cbuf_AddText(const char* text);
// Puts the text in front of what is queued, so it runs next.
void Cbuf_PrependText(const char* text);
// Alias and script expansions. The command module queues an alias's or a
// script's text through Cbuf_PrependExpansion, which ends its last line when the
// text does not (so it never runs on into the line queued behind it) and records
// the expansion as open until its text has run (within one frame's run).
// Cbuf_DropRunaway is called when expanding the name would nest too deeply: it
// throws away the text of the runaway expansion alone, so that what its caller
// queued after it still runs.
enum expansion_kind { EXPANSION_ALIAS, EXPANSION_SCRIPT };

constexpr int CBUF_EXPANSION_NAME = 128;  // an alias name or a script's file name, with its NUL

// The open expansions, outermost first. Each owns the text from the front of the
// buffer up to its end; an inner one's text lies within its outer ones'.
struct cbuf_expansion_state {
  int count;
  int end[MAX_ALIAS_DEPTH];  // bytes from the front the expansion still owns
  expansion_kind kind[MAX_ALIAS_DEPTH];
  char name[MAX_ALIAS_DEPTH][CBUF_EXPANSION_NAME];
};
extern cbuf_expansion_state cbuf_expansions;

int Cbuf_ExpansionDepth();
void Cbuf_PrependExpansion(expansion_kind kind, const char* name, const char* text);
void Cbuf_DropRunaway(expansion_kind kind, const char* name);
// Runs queued lines until the buffer is empty or a "wait" defers the rest.
void Cbuf_ExecuteBuffered();
