// Text services: token parser, formatting buffer, number parsing, file-name
// helpers and the engine's own string and memory routines.
#include "core/text.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Every COM_ParseToken call overwrites this buffer, so a caller that needs a token after the next
// call must copy it first. The parser stores at most 1023 characters, so index 1023 is always free
// for the NUL.
char com_token[MAX_TOKEN_CHARS];

// COM_Format's only buffer: a second call overwrites the first result, so two COM_Format results
// passed to one call both show the later text.
static char com_format_buffer[MAX_FORMAT_CHARS];
// COM_GetExtension writes at most 7 characters here, leaving room for the NUL.
static char com_extension[MAX_EXTENSION_CHARS];

// Blanks for the token parser: control characters, the space and every byte
// from 128 up.
static bool COM_IsBlank(unsigned char c) { return c < 33 || c >= 128; }

// Each of these six characters is a token by itself and also ends a word, so "a:b" parses as "a",
// ":" and "b". A '"' inside a word does not end it.
static bool COM_IsSingleCharToken(unsigned char c) {
  return c == '{' || c == '}' || c == '(' || c == ')' || c == '\'' || c == ':';
}

// Each call skips blanks and comments, then reads a quoted string, a single-character token or a
// word. It returns where the next call should start.
const char* COM_ParseToken(const char* text) {
  com_token[0] = 0;
  if (!text) return nullptr;

  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  // The loop repeats so that any run of blank lines and comment lines is passed before the token.
  for (;;) {
    while (*p && COM_IsBlank(*p)) p++;
    // Reached when only blanks or comments remain. com_token was already emptied at the top.
    if (!*p) return nullptr;
    // A lone '/' is not a comment; it starts a word. Reading p[1] stays in the text because p[0]
    // is not NUL. Inside a word, "//" does not start a comment: "a//b" is one word.
    if (p[0] == '/' && p[1] == '/') {
      while (*p && *p != '\n') p++;
      continue;
    }
    break;
  }

  int length = 0;
  // A quoted string has no escapes. It keeps blanks and single-character tokens, and it runs to
  // the next '"' or to the end of the text. An empty "" gives an empty token but still a non-null
  // position.
  if (*p == '"') {
    p++;
    while (*p && *p != '"') {
      if (length < MAX_TOKEN_CHARS - 1) com_token[length++] = static_cast<char>(*p);
      p++;
    }
    com_token[length] = 0;
    // An unterminated string leaves p on the NUL, so the next call returns null.
    if (*p == '"') p++;
    return reinterpret_cast<const char*>(p);
  }

  if (COM_IsSingleCharToken(*p)) {
    com_token[0] = static_cast<char>(*p);
    com_token[1] = 0;
    return reinterpret_cast<const char*>(p + 1);
  }

  // A word: longer ones keep their first 1023 characters but are passed whole.
  do {
    if (length < MAX_TOKEN_CHARS - 1) com_token[length++] = static_cast<char>(*p);
    p++;
  } while (*p && !COM_IsBlank(*p) && !COM_IsSingleCharToken(*p));
  com_token[length] = 0;
  return reinterpret_cast<const char*>(p);
}

// vsnprintf always ends the buffer with a NUL, so a result longer than 1023 characters is cut
// there.
const char* COM_Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(com_format_buffer, sizeof(com_format_buffer), format, args);
  va_end(args);
  return com_format_buffer;
}

// The name need not end in a NUL: at most length bytes are read, and reading stops earlier at a
// NUL. A length of zero or less gives the "#entry" form.
const char* COM_PrintableName(const char* name, int length, int entry) {
  static char printable[MAX_PRINTABLE_NAME];
  // Capped at 64 bytes, so the worst case of every byte escaped fills 64 × 4 = 256 characters plus
  // the NUL, which is exactly 257.
  if (length > (MAX_PRINTABLE_NAME - 1) / 4) length = (MAX_PRINTABLE_NAME - 1) / 4;
  int out = 0;
  for (int i = 0; i < length && name[i]; i++) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 32 || c >= 127 || c == '\\') {
      // The size 5 allows four characters and a NUL. For example, byte 0x1f becomes "\x1f". The
      // NUL is overwritten by the next character or by the terminator below.
      std::snprintf(printable + out, 5, "\\x%02x", c);
      out += 4;
    } else {
      printable[out++] = static_cast<char>(c);
    }
  }
  // Nothing was written, so the name was empty. Entry 3 gives "#3".
  if (!out)
    std::snprintf(printable, sizeof printable, "#%i", entry);
  else
    printable[out] = 0;
  return printable;
}

static int COM_HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// No leading blanks or '+' are accepted, and parsing stops at the first character that does not
// fit. "12abc" gives 12, and an empty or non-numeric text gives 0.
int COM_ParseInt(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p++;
  }

  // Unsigned so that long inputs wrap instead of overflowing.
  uint32_t value = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    for (int digit; (digit = COM_HexDigit(*p)) >= 0; p++) value = value * 16u + static_cast<uint32_t>(digit);
  } else if (p[0] == '\'') {
    // The byte after the quote is taken as a signed char, so a byte of 128 or more gives a
    // negative value. No closing quote is needed.
    value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(p[1])));
  } else {
    for (; *p >= '0' && *p <= '9'; p++) value = value * 10u + static_cast<uint32_t>(*p - '0');
  }
  // The sign is applied by unsigned negation. "-0x10" parses 16, then gives -16.
  return static_cast<int>(negative ? 0u - value : value);
}

float COM_ParseFloat(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  double sign = 1.0;
  if (*p == '-') {
    sign = -1.0;
    p++;
  }

  double value = 0.0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    for (int digit; (digit = COM_HexDigit(*p)) >= 0; p++) value = value * 16.0 + digit;
  } else if (p[0] == '\'') {
    value = static_cast<signed char>(p[1]);
  } else {
    // All digits make one integer; the last '.' says how many of them are the fraction.
    int fraction_digits = -1;
    int digits = 0;
    for (;; p++) {
      // Each '.' records how many digits came before it, and the last one wins. For "1.25" the
      // digits make 125, with fraction_digits 1 and digits 3, so 125 is divided by 10 twice to
      // give 1.25. For "1.2.3" the result is 12.3. There is no exponent: "1e5" gives 1.
      if (*p == '.') {
        fraction_digits = digits;
      } else if (*p >= '0' && *p <= '9') {
        value = value * 10.0 + (*p - '0');
        digits++;
      } else {
        break;
      }
    }
    // "5." divides nothing and gives 5. ".5" divides once and gives 0.5.
    if (fraction_digits >= 0) {
      for (int i = fraction_digits; i < digits; i++) value /= 10.0;
    }
  }
  return static_cast<float>(sign * value);
}

void COM_BaseName(const char* path, char* out, int out_size) {
  if (out_size <= 0) return;
  int length = COM_StringLength(path);

  // Only the last '.' counts. For "progs/player.mdl", dot is 12 and slash is 5, so the count is 12
  // − 5 − 1 = 6 and the result is "player".
  int dot = length > 0 ? length - 1 : 0;
  while (dot > 0 && path[dot] != '.') dot--;
  int slash = dot;
  while (slash >= 0 && path[slash] != '/') slash--;

  const char* source = "?model?";
  int count = 7;
  if (dot - slash >= 2) {
    source = path + slash + 1;
    count = dot - slash - 1;
  }
  // The name is cut to leave room for the NUL. With an out_size of 4, "player" becomes "pla".
  if (count > out_size - 1) count = out_size - 1;
  std::memcpy(out, source, static_cast<size_t>(count));
  out[count] = 0;
}

// The first '.' anywhere in the path starts the extension, so "a.tar.gz" gives "tar.gz". Longer
// extensions keep their first 7 characters.
const char* COM_GetExtension(const char* path) {
  while (*path && *path != '.') path++;
  int length = 0;
  if (*path) {
    path++;
    while (path[length] && length < MAX_EXTENSION_CHARS - 1) {
      com_extension[length] = path[length];
      length++;
    }
  }
  com_extension[length] = 0;
  return com_extension;
}

void COM_AddDefaultExtension(char* path, int path_size, const char* extension) {
  int length = COM_StringLength(path);
  // The backward scan stops at a '/', so a '.' in a directory does not count. Index 0 is not
  // examined. "maps/start" with ".bsp" becomes "maps/start.bsp".
  for (int i = length - 1; i >= 1; i--) {
    if (path[i] == '/') break;
    if (path[i] == '.') return;
  }
  for (const char* e = extension; *e && length < path_size - 1; e++) path[length++] = *e;
  if (length < path_size) path[length] = 0;
}

void COM_FillMemory(void* destination, int value, int count) {
  byte* d = static_cast<byte*>(destination);
  byte b = static_cast<byte>(value);
  // Whole words are written only when both the address and the count are multiples of 4.
  // Multiplying by 0x01010101 repeats the low byte in all four bytes: 0x12 becomes 0x12121212.
  if ((reinterpret_cast<uintptr_t>(d) & 3) == 0 && (count & 3) == 0) {
    uint32_t word = b * 0x01010101u;
    for (int i = 0; i < count; i += 4) std::memcpy(d + i, &word, 4);
    return;
  }
  for (int i = 0; i < count; i++) d[i] = b;
}

void COM_CopyMemory(void* destination, const void* source, int count) {
  byte* d = static_cast<byte*>(destination);
  const byte* s = static_cast<const byte*>(source);
  // Front to back, so a copy towards lower addresses within one buffer is safe.
  if (((reinterpret_cast<uintptr_t>(d) | reinterpret_cast<uintptr_t>(s)) & 3) == 0 && (count & 3) == 0) {
    for (int i = 0; i < count; i += 4) {
      uint32_t word;
      std::memcpy(&word, s + i, 4);
      std::memcpy(d + i, &word, 4);
    }
    return;
  }
  for (int i = 0; i < count; i++) d[i] = s[i];
}

void COM_CopyString(char* destination, const char* source) {
  while ((*destination++ = *source++) != 0) {
  }
}

// Unlike strncpy, nothing is padded. If the source has n or more characters, no NUL is written: n
// = 3 with "abcd" leaves "abc" unterminated.
void COM_CopyStringBounded(char* destination, const char* source, int n) {
  int i = 0;
  for (; i < n && source[i]; i++) destination[i] = source[i];
  if (i < n) destination[i] = 0;
}

int COM_StringLength(const char* text) {
  int length = 0;
  while (text[length]) length++;
  return length;
}

// The destination must have room for both strings and the NUL; nothing is checked.
void COM_AppendString(char* destination, const char* source) {
  COM_CopyString(destination + COM_StringLength(destination), source);
}

int COM_CompareString(const char* a, const char* b) {
  for (;; a++, b++) {
    if (*a != *b) return -1;
    if (!*a) return 0;
  }
}

// A count of zero compares as equal, and a NUL shared before n ends the comparison with 0.
int COM_CompareStringN(const char* a, const char* b, int n) {
  for (int i = 0; i < n; i++) {
    if (a[i] != b[i]) return -1;
    if (!a[i]) return 0;
  }
  return 0;
}

// Only 'a' to 'z' are folded; every other byte, including those of 128 and up, must match exactly.
static int COM_FoldCase(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

int COM_CompareStringNoCaseN(const char* a, const char* b, int n) {
  for (int i = 0; i < n; i++) {
    int c1 = a[i];
    int c2 = b[i];
    if (c1 != c2 && COM_FoldCase(c1) != COM_FoldCase(c2)) return -1;
    if (!c1) return 0;
  }
  return 0;
}

// 99999 acts as the limit, so characters past that point are not compared.
int COM_CompareStringNoCase(const char* a, const char* b) { return COM_CompareStringNoCaseN(a, b, 99999); }
