#pragma once
// SSE2 is part of baseline x86-64, so its paths need no run-time dispatch. Defining
// TAVIMORO_FACE_SCALAR builds the portable paths instead, to check that they agree.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(TAVIMORO_FACE_SCALAR)
#include <emmintrin.h>
#define TAVIMORO_FACE_SSE2 1
#endif
