#pragma once
// SSE2 is part of baseline x86-64, so its paths need no run-time dispatch. Defining
// TAVIMORO_FACE_SCALAR builds the portable paths instead, to check that they agree.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(TAVIMORO_FACE_SCALAR)
#include <emmintrin.h>
#define TAVIMORO_FACE_SSE2 1
#endif

// AVX2 forms beside the SSE2 ones, picked at run time where the processor has it.
#if defined(TAVIMORO_FACE_SSE2) && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define TAVIMORO_FACE_AVX2 1
#include "../cpu_features.h"  // relative: tests include this folder's headers directly
#endif
