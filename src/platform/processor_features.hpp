// What the processor running the program can do beyond the build's baseline, asked once:
// the inner loops that have wider versions pick them at run time, so one build runs on
// any x86-64 machine and uses the vector units of the one it is on. Every wider version
// gives exactly the same pixels as the baseline one.
//
// This header is also the one home of the processor targeting that the loops are built
// with. The two tests are function-like macros, so a file that uses one without
// including this header fails to compile instead of silently losing its vector versions:
//   VANTRELLE_SSE2_VECTORS()  1 where the build's baseline has SSE2 on x86-64 (every
//                             x86-64 build), or WebAssembly's SIMD with SSE2's
//                             intrinsics (emscripten translates them, with -msimd128
//                             -msse2); the 128-bit versions are then the baseline.
//   VANTRELLE_WIDE_VECTORS()  1 where AVX2 and AVX-512 versions can be compiled beside
//                             the baseline and picked at run time: x86-64 with GCC or
//                             clang. 0 everywhere else (another processor, WebAssembly),
//                             where every loop has its plain version only.
//   VANTRELLE_AVX2, VANTRELLE_AVX512
//                             the attribute that builds one function for that level;
//                             only for use under VANTRELLE_WIDE_VECTORS().
// The intrinsics headers that the levels need are included here too.
#pragma once

#if (defined(__x86_64__) || defined(__wasm_simd128__)) && defined(__SSE2__)
#define VANTRELLE_SSE2_VECTORS() 1
#include <emmintrin.h>
#else
#define VANTRELLE_SSE2_VECTORS() 0
#endif

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#define VANTRELLE_WIDE_VECTORS() 1
#define VANTRELLE_AVX2 __attribute__((target("avx2")))
#define VANTRELLE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
// GCC 12 reports the undefined pass-through operand inside some unmasked AVX-512
// intrinsics as uninitialised; the operand is never read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#define VANTRELLE_WIDE_VECTORS() 0
#endif

namespace processor {

enum class VectorLevel : int {
  Baseline = 0,  // what the build targets (SSE2 on x86-64)
  Avx2 = 1,      // 256-bit vectors, with the operating system saving their state
  Avx512 = 2,    // AVX-512 foundation, byte/word and vector-length extensions
};

inline VectorLevel detectedVectorLevel() {
#if VANTRELLE_WIDE_VECTORS()
  static const VectorLevel detected = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
      return VectorLevel::Avx512;
    if (__builtin_cpu_supports("avx2")) return VectorLevel::Avx2;
    return VectorLevel::Baseline;
  }();
  return detected;
#else
  return VectorLevel::Baseline;
#endif
}

namespace detail {
inline VectorLevel ceiling = VectorLevel::Avx512;
}

// The widest level both the processor and the ceiling allow.
inline VectorLevel vectorLevel() {
  const VectorLevel detected = detectedVectorLevel();
  return static_cast<int>(detected) < static_cast<int>(detail::ceiling) ? detected : detail::ceiling;
}

inline bool hasAvx2() { return static_cast<int>(vectorLevel()) >= static_cast<int>(VectorLevel::Avx2); }
inline bool hasAvx512() { return static_cast<int>(vectorLevel()) >= static_cast<int>(VectorLevel::Avx512); }

// Caps the level the loops may use, so tests can run each version on one machine and
// compare them. Not for use while other threads draw.
inline void capVectorLevel(VectorLevel highest) { detail::ceiling = highest; }

}  // namespace processor
