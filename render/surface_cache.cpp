// The surface cache: allocator, flush, guard, block fetch, texture animation,
// light-map composition and the block builders.
#include "render/surface_cache.h"

surface_cache_block* surface_cache_base;
int32_t surface_cache_size;
surface_cache_block* surface_cache_rover;
surface_cache_block* surface_cache_initial_rover;
int32_t surface_cache_wrapped;
int32_t surface_cache_thrash;
surface_build_state surface_build;
int32_t light_block[LIGHT_BLOCK_SIZE];
int32_t light_width;
