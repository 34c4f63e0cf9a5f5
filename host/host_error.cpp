// Host_Error's variadic entry. The body is Host_ErrorV in host/host.cpp; this entry
// sits in an object of its own so that a test program may supply its own
// Host_Error without clashing with the rest of the host.
#include "host/host.h"

void Host_Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Host_ErrorV(format, args);
}
