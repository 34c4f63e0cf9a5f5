// Token parser, number parsing, file-name helpers and the string routines.
#include "core/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

// COM_ParseInt reads an optional minus, then a 0x or 0X hex number, a quote plus one character
// whose code is the value, or decimal digits. It stops at the first byte that does not fit, and a
// leading blank or plus gives 0.
TEST(ParseInt, Forms) {
  struct Case {
    const char* text;
    // The value is wrapped to 32 bits, never saturated: 4294967297 is 2^32 + 1 and comes out as 1,
    // and 2147483648 is 2^31 and comes out as INT_MIN.
    int value;
  } cases[] = {
      {"-0x10", -16},
      {"12abc", 12},
      {"'A", 65},
      {"", 0},
      {"0XfF", 255},
      {"-'A", -65},
      {" 5", 0},
      {"+5", 0},
      {"-", 0},
      {"'\xff", -1},
      // Long inputs wrap instead of overflowing.
      {"4294967297", 1},
      {"-2147483648", INT_MIN},
      {"2147483648", INT_MIN},
      {"0x1FFFFFFFF", -1},
      {"99999999999999999999", 1661992959},
  };
  // The streamed text quotes the failing input, so an empty input or one that starts with a blank
  // can still be seen.
  for (const Case& c : cases) EXPECT_EQ(COM_ParseInt(c.text), c.value) << '"' << c.text << '"';
}

// COM_ParseFloat takes the same hex and quoted forms as COM_ParseInt. A later dot does not end the
// number: "1.2.3" gives 12.3. A non-digit does end it: "3.x5" gives 3.
TEST(ParseFloat, Forms) {
  struct Case {
    const char* text;
    float value;
  } cases[] = {
      {"1.25", 1.25f}, {"-.5", -0.5f}, {"1.2.3", 12.3f}, {"0x10", 16.0f}, {"'A", 65.0f},
      {"7", 7.0f},     {"3.x5", 3.0f}, {"", 0.0f},       {"0.1", 0.1f},   {"100.", 100.0f},
  };
  // The floats are compared exactly, so a parsed "0.1" must round to the same float as the literal
  // 0.1f.
  for (const Case& c : cases) EXPECT_EQ(COM_ParseFloat(c.text), c.value) << '"' << c.text << '"';
}

// COM_ParseToken returns the position just after the token and leaves the token in the global
// com_token. A quoted string comes back as one token without its quotes.
TEST(ParseToken, QuotedStringAndComment) {
  const char* text = "map \"two words\" // the rest is a comment\n";
  const char* p = COM_ParseToken(text);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(com_token, "map");
  p = COM_ParseToken(p);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(com_token, "two words");
  // Only a comment is left, so the call returns null and empties com_token.
  EXPECT_EQ(COM_ParseToken(p), nullptr);
  EXPECT_STREQ(com_token, "");
}

TEST(ParseToken, PunctuationBlanksAndEnds) {
  // Each of { } ( ) ' : stands alone; bytes from 128 up are blanks; a comment
  // ends at the newline; an unfinished quote ends with the text.
  std::string tokens;
  // The \x80 byte separates "}" from "(" as a blank would, and the text ends inside the quote.
  const char* p = "{a:b}\x80(c)//x\n'd \"e f";
  while ((p = COM_ParseToken(p)) != nullptr) tokens += std::string("[") + com_token + "]";
  EXPECT_EQ(tokens, "[{][a][:][b][}][(][c][)]['][d][e f]");
  // A null input gives null rather than a crash.
  EXPECT_EQ(COM_ParseToken(nullptr), nullptr);
}

// com_token keeps only the first MAX_TOKEN_CHARS - 1 characters plus its terminator. The returned
// position is still past the whole 3000-character word, so the next call reads "next".
TEST(ParseToken, LongWordKeepsItsStartAndIsPassedWhole) {
  std::string text(3000, 'w');
  text += " next";
  const char* p = COM_ParseToken(text.c_str());
  EXPECT_EQ(std::strlen(com_token), static_cast<size_t>(MAX_TOKEN_CHARS - 1));
  EXPECT_EQ(p, text.c_str() + 3000);
  COM_ParseToken(p);
  EXPECT_STREQ(com_token, "next");
}

// COM_Format returns its own buffer and keeps at most 1023 characters of the formatted text.
TEST(Format, CutsAt1023Characters) {
  std::string long_text(2000, 'x');
  EXPECT_STREQ(COM_Format("%s=%d", "n", 5), "n=5");
  EXPECT_EQ(std::strlen(COM_Format("%s", long_text.c_str())), 1023u);
}

// The extension is everything after the first dot ("a.tar.gz" gives "tar.gz"), cut to 7
// characters. It is empty when there is no dot.
TEST(FileNames, GetExtension) {
  EXPECT_STREQ(COM_GetExtension("a.tar.gz"), "tar.gz");
  EXPECT_STREQ(COM_GetExtension("readme"), "");
  EXPECT_STREQ(COM_GetExtension("x.abcdefghij"), "abcdefg");
}

// COM_BaseName takes the part between the last slash and the next dot. An empty name or a missing
// dot gives "?model?", and every result is cut to the buffer size given.
TEST(FileNames, BaseNameIsBoundedByTheBuffer) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"maps/e1m1.bsp", "e1m1"}, {"progs.dat", "progs"}, {"noextension", "?model?"},
      {"dir/.bsp", "?model?"},   {"", "?model?"},        {"a/b.c/d.e", "d"},
  };
  for (const Case& c : cases) {
    char out[MAX_BASE_NAME];
    COM_BaseName(c.path, out, sizeof(out));
    EXPECT_STREQ(out, c.name) << c.path;
  }

  // A name longer than the buffer is cut, and nothing past the buffer changes.
  std::string path = "progs/" + std::string(100, 'n') + ".mdl";
  // The buffer is 8 bytes larger than the size passed and filled with '#', so any write past that
  // size would show.
  char out[MAX_BASE_NAME + 8];
  std::memset(out, '#', sizeof(out));
  COM_BaseName(path.c_str(), out, MAX_BASE_NAME);
  EXPECT_EQ(std::string(out), std::string(MAX_BASE_NAME - 1, 'n'));
  for (size_t i = MAX_BASE_NAME; i < sizeof(out); i++) EXPECT_EQ(out[i], '#');
  char small[4];
  // Only "b" is taken, since the part stops at the dot after "b". "x" has no dot, so the
  // placeholder is cut to 3 characters plus the terminator.
  COM_BaseName("a/b.c", small, 4);
  EXPECT_STREQ(small, "b");
  COM_BaseName("x", small, 4);
  EXPECT_STREQ(small, "?mo");
}

// The default extension is added only when the last path part has no dot of its own. A dot in a
// folder ("a.b/demo") or as the first character (".x") does not count.
TEST(FileNames, AddDefaultExtensionIsBoundedByTheBuffer) {
  struct Case {
    const char* path;
    const char* result;
  } cases[] = {
      {"demo1", "demo1.dem"}, {"demo1.dem", "demo1.dem"}, {"a.b/demo", "a.b/demo.dem"},
      {".x", ".x.dem"},       {"dir/x.y", "dir/x.y"},
  };
  for (const Case& c : cases) {
    char buffer[32];
    std::strcpy(buffer, c.path);
    COM_AddDefaultExtension(buffer, sizeof(buffer), ".dem");
    EXPECT_STREQ(buffer, c.result) << c.path;
  }

  char buffer[12];
  std::memset(buffer, '#', sizeof(buffer));
  std::strcpy(buffer, "12345678");
  // With size 10, the 8 characters plus the terminator leave room for one byte of ".dem", so the
  // result is "12345678." and byte 10 stays '#'.
  COM_AddDefaultExtension(buffer, 10, ".dem");
  EXPECT_STREQ(buffer, "12345678.");
  EXPECT_EQ(buffer[10], '#');
}

// Every comparison gives 0 for equal and -1 for any difference, in either order. A shorter prefix
// counts as different.
TEST(StringRoutines, ComparisonsGiveZeroOrMinusOne) {
  EXPECT_EQ(COM_CompareString("a", "b"), -1);
  EXPECT_EQ(COM_CompareString("b", "a"), -1);
  EXPECT_EQ(COM_CompareString("same", "same"), 0);
  EXPECT_EQ(COM_CompareString("ab", "abc"), -1);
  EXPECT_EQ(COM_CompareStringN("abcx", "abcy", 3), 0);
  EXPECT_EQ(COM_CompareStringN("ab", "ab", 10), 0);
  EXPECT_EQ(COM_CompareStringN("b", "a", 1), -1);
  EXPECT_EQ(COM_CompareStringNoCase("ABC", "abc"), 0);
  // '[' and '{' differ by the same 0x20 as upper and lower case letters, yet they stay different.
  EXPECT_EQ(COM_CompareStringNoCase("[", "{"), -1);  // only 'a'-'z' fold
  EXPECT_EQ(COM_CompareStringNoCase("\xe0", "\xc0"), -1);
  EXPECT_EQ(COM_CompareStringNoCase("b", "A"), -1);
  EXPECT_EQ(COM_CompareStringNoCaseN("MAPx", "mapy", 3), 0);
}

TEST(StringRoutines, CopyStringBoundedWritesAtMostN) {
  char buffer[20];
  std::memset(buffer, '#', sizeof(buffer));
  // With a source longer than n, exactly n bytes are copied and no terminator is written.
  COM_CopyStringBounded(buffer, "0123456789abcdef", 8);
  EXPECT_EQ(std::string(buffer, 9), "01234567#");

  std::memset(buffer, '#', sizeof(buffer));
  COM_CopyStringBounded(buffer, "abc", 8);
  // A short source is copied with its terminator and nothing after it, so the byte after "abc\0"
  // keeps its '#'.
  EXPECT_EQ(std::string(buffer, 5), std::string("abc\0#", 5));

  char joined[16] = "ab";
  COM_AppendString(joined, "cd");
  EXPECT_STREQ(joined, "abcd");
  EXPECT_EQ(COM_StringLength(joined), 4);
}

TEST(MemoryRoutines, FillAndCopy) {
  alignas(4) byte block[16];
  // 0x1AB fills with 0xAB.
  COM_FillMemory(block, 0x1AB, 16);  // only the low byte counts
  for (byte b : block) EXPECT_EQ(b, 0xAB);
  // This fill starts one byte past the aligned start and is three bytes long, and the bytes either
  // side keep 0xAB.
  COM_FillMemory(block + 1, 7, 3);
  EXPECT_EQ(block[0], 0xAB);
  EXPECT_EQ(block[1], 7);
  EXPECT_EQ(block[3], 7);
  EXPECT_EQ(block[4], 0xAB);

  // Front to back: a copy towards lower addresses within one buffer is safe.
  alignas(4) byte data[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // The eight bytes from offset 4 overlap the destination. Copying front to back moves 4..11 down
  // while the last four bytes keep 8..11.
  COM_CopyMemory(data, data + 4, 8);
  const byte shifted[12] = {4, 5, 6, 7, 8, 9, 10, 11, 8, 9, 10, 11};
  EXPECT_EQ(std::memcmp(data, shifted, 12), 0);
  byte odd[7] = {1, 2, 3, 4, 5, 6, 7};
  // An odd length starting one byte past the array start, with the same overlap.
  COM_CopyMemory(odd, odd + 1, 6);
  const byte odd_shifted[7] = {2, 3, 4, 5, 6, 7, 7};
  EXPECT_EQ(std::memcmp(odd, odd_shifted, 7), 0);
}
