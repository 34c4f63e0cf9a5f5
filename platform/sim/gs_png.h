// PNG files of GS pictures (host only: the stand-in's PNG library). Pixels are
// PSMCT32 values: red in the lowest byte, then green, blue; alpha is not kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the picture; false on failure, with the reason in `error` when given.
bool Sim_WritePng(const char* path, const std::uint32_t* pixels, int width, int height,
                  std::string* error = nullptr);
// Reads an 8-bit RGB or RGBA PNG back (alpha set to 0xFF); false on any failure.
bool Sim_ReadPng(const char* path, std::vector<std::uint32_t>& pixels, int& width, int& height);
