// Benchmark set-up for the renderer: memory, the 640 x 480 display, the renderer
// and the sample level as the client's world, the eye at the player's start.
#pragma once

void BenchRender_StartSampleLevel();
