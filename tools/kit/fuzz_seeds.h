// Seed inputs for the fuzz targets (tests/fuzz): for each target, a few files of
// the kind it reads, made by the kit as the sample game makes them, small enough
// to mutate quickly. "kelvo-content seeds DIR" writes them as DIR/<target>/<name>.
#pragma once

#include <string>
#include <vector>

#include "tools/kit/bytes.h"

struct kit_fuzz_seed {
  std::string target;  // the fuzz target's name: "pack" for fuzz_pack
  std::string name;    // file name of the seed
  kit_bytes data;
};

std::vector<kit_fuzz_seed> Kit_FuzzSeeds();
// Writes every seed under directory. True on success.
bool Kit_WriteFuzzSeeds(const std::string& directory);
