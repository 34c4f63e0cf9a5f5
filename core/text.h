// Text services: the shared token parser, printf-style formatting into a reusable
// buffer, text-to-number conversion, file-name helpers and the engine's own string
// and memory routines (comparisons give 0 when equal and -1 otherwise, never more).
#pragma once

#include "core/defs.h"

constexpr int MAX_TOKEN_CHARS = 1024;   // the token buffer: 1023 characters and the NUL
constexpr int MAX_FORMAT_CHARS = 1024;  // the COM_Format buffer
constexpr int MAX_EXTENSION_CHARS = 8;  // the COM_GetExtension buffer: 7 characters and the NUL
constexpr int MAX_BASE_NAME = 32;       // the usual size of a COM_BaseName buffer

// The last token read by COM_ParseToken (empty when there was none).
extern char com_token[MAX_TOKEN_CHARS];

// Reads one token into com_token; returns the position just after it, or null when
// the text holds no further token (or is null). Tokens longer than 1023 characters
// keep their first 1023; the position still moves past the whole token.
const char* COM_ParseToken(const char* text);

// printf-style formatting into one static buffer (cut at 1023 characters). The
// result is valid until the next call.
const char* COM_Format(const char* format, ...) KELVO_PRINTF(1, 2);

// A name taken from a file's directory (an archive entry), fit to print in a
// message: bytes outside the printable range and '\\' become "\\xNN", and an empty
// name becomes "#" and the entry's number. The result lives in one static buffer
// until the next call.
constexpr int MAX_PRINTABLE_NAME = 4 * 64 + 1;  // a 64-byte name, every byte escaped
const char* COM_PrintableName(const char* name, int length, int entry);

// "-" sign, then "0x" hexadecimal, a quoted character ('A) or decimal digits.
// Integers wrap on overflow; a float takes the same forms, computed in double.
int COM_ParseInt(const char* text);
float COM_ParseFloat(const char* text);

// The file name of a path without its directories and extension, into out (of
// out_size bytes, cut to fit); "?model?" when there is nothing between them.
void COM_BaseName(const char* path, char* out, int out_size);

// The text after the first '.' of the path, at most 7 characters; "" without a '.'.
// Points into a static buffer, valid until the next call.
const char* COM_GetExtension(const char* path);

// Appends the extension (given with its '.') when the path's file name has none.
// path is a buffer of path_size bytes; an extension that does not fit is cut.
void COM_AddDefaultExtension(char* path, int path_size, const char* extension);

// Memory and string routines.
void COM_FillMemory(void* destination, int value, int count);
void COM_CopyMemory(void* destination, const void* source, int count);
void COM_CopyString(char* destination, const char* source);
void COM_CopyStringBounded(char* destination, const char* source, int n);
int COM_StringLength(const char* text);
void COM_AppendString(char* destination, const char* source);
int COM_CompareString(const char* a, const char* b);
int COM_CompareStringN(const char* a, const char* b, int n);
int COM_CompareStringNoCaseN(const char* a, const char* b, int n);
int COM_CompareStringNoCase(const char* a, const char* b);
