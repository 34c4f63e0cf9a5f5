// Entity text: parsing key/value blocks into edicts and into the program's globals,
// converting value texts by type, copying strings to the hunk, and spawning a map's
// entities.
#pragma once

#include "server/edict.h"

constexpr int ED_KEY_BUFFER = 256;        // an edict block's key
constexpr int ED_ANGLE_BUFFER = 32;       // an "angle" value before rewriting
constexpr int ED_VECTOR_BUFFER = 128;     // a vector value's text
constexpr int ED_GLOBAL_KEY_BUFFER = 64;  // a globals block's key

// Both take the text after the block's opening "{" and return the text after its
// closing "}".
const char* ED_ParseEdict(const char* text, edict* e);
const char* ED_ParseGlobals(const char* text);

// Converts text by the definition's type into the word array base (an edict's field
// area or the globals) at the definition's offset. 1 on success, 0 on failure.
int ED_ParseTypedValue(void* base, const program_definition* definition, const char* text);

// The hunk copy of text with escapes resolved ("\n" a newline, "\xHH" the byte of
// that number when not 0, any other escaped character dropped).
char* ED_CopyStringToHunk(const char* text);

// Spawns a map's entities from its entity text.
void ED_LoadFromFile(const char* text);
