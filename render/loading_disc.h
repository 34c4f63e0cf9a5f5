// The loading disc: shown straight onto the displayed screen while a file is read,
// and taken away after. A module of its own, apart from the rest of the 2D
// drawing, so that a test program can stand in for it and see when it is called.
#pragma once

void Draw_LoadingDiscOn();
void Draw_LoadingDiscOff();
