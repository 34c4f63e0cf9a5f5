// The one lock of the stand-in's hardware models. The timer's interrupt may run
// on a thread of its own; taking this lock around every model access makes an
// interrupt appear between two accesses, never inside one, as on the console.
// It is recursive because an interrupt handler touches registers itself.
#pragma once

#include <mutex>

std::recursive_mutex& Sim_HardwareLock();
