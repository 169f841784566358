#pragma once

// Checks of what the format descriptions in the headers say must hold of the data the code
// builds and keeps (page kinds, key order, counts, a record's fields). Debug builds test each
// one and stop the program at the first that is broken, naming the condition and the place;
// builds with NDEBUG (release) test nothing and evaluate nothing.
//
// Use them where the code itself produced the data: what comes from outside (a file, the
// network) is checked by the readers and refused with an error, never asserted.

namespace TARNIX::VCM
{

// Writes the broken condition and its place to standard error and aborts.
[[noreturn]] void InvariantBroken(const char* condition, const char* file, int line);

} // namespace TARNIX::VCM

#ifdef NDEBUG
// The condition is not evaluated; naming it under sizeof keeps its variables in use.
#define TARNIX_INVARIANT(condition) static_cast<void>(sizeof(!(condition)))
#else
#define TARNIX_INVARIANT(condition)                                                                \
    ((condition) ? static_cast<void>(0)                                                            \
                 : ::TARNIX::VCM::InvariantBroken(#condition, __FILE__, __LINE__))
#endif
