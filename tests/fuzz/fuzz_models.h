// Shared body of the model fuzz targets: the input written as a game file and
// loaded by name as the server and client load models.
#pragma once

#include <cstddef>
#include <cstdint>

// Memory's start-up for the model loaders: the file system, the model table and
// the default texture.
void Fuzz_StartModels(const std::uint8_t* data, std::size_t size);
// Writes the input as `name` (with `magic`, when not 0, over its first four
// bytes) and loads it; gives the model's slot.
struct model;
model* Fuzz_LoadModel(const char* name, std::int32_t magic, const std::uint8_t* data, std::size_t size);
