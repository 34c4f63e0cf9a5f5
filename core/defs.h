// Small definitions shared by every module: the byte type and the attribute that
// lets the compiler check printf-style formats.
#pragma once

#include <cstddef>
#include <cstdint>

using byte = unsigned char;

#define KELVO_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

template <typename T, std::size_t N>
constexpr int countof(const T (&)[N]) {
  return static_cast<int>(N);
}
