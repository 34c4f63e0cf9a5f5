// The command buffer: text queued from scripts, bindings, the console line, the
// command line and the server, cut into lines and run once per host frame.
#pragma once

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
// Alias expansions: the command module queues an alias's or a script's text
// through Cbuf_PrependExpansion, which ends its last line when the text does not
// (so it never runs on into the line queued behind it) and counts how deeply
// expansions are nested in the queued text (within one frame's run);
// Cbuf_DropExpansions throws away all the text of the outermost queued expansion
// when the nesting runs away.
int Cbuf_ExpansionDepth();
void Cbuf_PrependExpansion(const char* text);
void Cbuf_DropExpansions();
// Runs queued lines until the buffer is empty or a "wait" defers the rest.
void Cbuf_ExecuteBuffered();
