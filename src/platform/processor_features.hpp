// What the processor running the program can do beyond the build's baseline, asked once:
// the inner loops that have wider versions pick them at run time, so one build runs on
// any x86-64 machine and uses the vector units of the one it is on. Every wider version
// gives exactly the same pixels as the baseline one.
#pragma once

namespace processor {

enum class VectorLevel : int {
  Baseline = 0,  // what the build targets (SSE2 on x86-64)
  Avx2 = 1,      // 256-bit vectors, with the operating system saving their state
  Avx512 = 2,    // AVX-512 foundation, byte/word and vector-length extensions
};

inline VectorLevel detectedVectorLevel() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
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
