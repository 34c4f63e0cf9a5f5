// A frame for the fuzz targets that draw: the display driver's description of a
// 640 x 480 frame over a buffer of the target's own, with no GS behind it.
#pragma once

void Fuzz_StartFrame();
