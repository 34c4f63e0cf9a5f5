// The client as the fuzz targets that parse server messages start it: the sample
// game's level and models on the game folder, a frame, the commands and variables,
// the model cache and the client's own start-up, disconnected, one client slot.
#pragma once

#include <cstddef>
#include <cstdint>

void Fuzz_StartClient(const std::uint8_t* data, std::size_t size);
