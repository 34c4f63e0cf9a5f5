// Benchmark set-up of what the sample level's frame draws over the world: a player
// mesh, a spark sprite and the weapon loaded from the content kit's bytes, placed
// in front of the eye, and an explosion and a fire trail. Client time stands
// still, so every frame draws the same particles.
#pragma once

// After BenchRender_StartSampleLevel.
void BenchRender_PlaceSampleEntities();
