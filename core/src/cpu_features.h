#pragma once
// What the processor offers beyond baseline x86-64, asked once: the hot loops that have an AVX2 form
// beside the SSE2 one pick it at run time.
#if defined(__GNUC__) && defined(__x86_64__)
namespace tavimoro {

inline bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace tavimoro
#endif
