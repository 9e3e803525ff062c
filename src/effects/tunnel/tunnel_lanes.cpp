// Tunnel rays in SSE2 (two lanes), the baseline wherever VANTRELLE_SSE2_VECTORS()
// (x86-64, and WebAssembly through its SIMD), and in AVX2 (four lanes) and AVX-512
// (eight lanes) in builds that have those levels (VANTRELLE_WIDE_VECTORS()); elsewhere
// only lanesTake. Every float and double step is the scalar step's own IEEE operation
// in the same order, so it rounds the same in any width. Only atan2 and sin differ from
// the scalar steps: the lanes use their own series, and wherever the result of a ray
// could depend on the last bits of those two functions the ray is cast again by the
// scalar steps.
//
// Error of the lanes' atan2(y, x), absolute, for arguments that are floats widened to
// double (the caster's case): the reduced argument u = (n p - d q) / (d p + n q), with
// n = min(|x|, |y|), d = max(|x|, |y|) and q / p one of 0, 1/2, 1, has an exact
// numerator and denominator (sums of 26-bit products less than 32 bits apart), so u
// carries one rounding: <= 0.2361 * 2^-53 = 2.7e-17. Its series u - u^3/3 + ... to
// u^23 leaves out at most u^25/25 <= 8.6e-18; evaluating it costs under 6e-18 in the
// small terms and 2.8e-17 in the final sum. Adding atan(q/p) (constant off by <=
// 3.1e-17, sum rounded <= 5.6e-17), subtracting from pi/2 (6.2e-17 + 1.2e-16) and
// from pi (1.3e-16 + 2.3e-16) brings the total to <= 7e-16. Arguments that are general
// doubles round the numerator and denominator too, which adds under 6e-17.
// Error of the lanes' sin(x), |x| <= 1e6: k = round(x 2/pi) < 2^20, so k P1 and k P2
// are exact (33-bit parts of pi/2) and x - k P1 is exact by Sterbenz; the two later
// subtractions round by <= 5.6e-17 each and the parts miss pi/2 by 1e-37, so
// r = x - k pi/2 is within 1.2e-16 with |r| <= pi/4 + 1e-10. The sine series to r^15
// leaves out <= 4.7e-17 and the cosine series to r^16 <= 2.1e-18; each costs under
// 2.5e-16 in rounding. Total <= 4e-16.
// The C library's atan2 and sin are within one unit in the last place (<= 4.5e-16 for
// atan2's range, <= 1.2e-16 for sin's). kAtan2Difference and kSineDifference (1e-14)
// cover the sums several times over; the lanes tests check them against the library.
#include "effects/tunnel/tunnel_lanes.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "platform/processor_features.hpp"

// The lane types are passed between functions that are all inlined into one function
// with the wider target; the warning about their calling convention without that
// target does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tunnel_lanes {

namespace {

using tunnel_steps::CastSettings;

#if VANTRELLE_SSE2_VECTORS()

constexpr double kPi = std::numbers::pi;
// atan(1/2) rounded to the nearest double.
constexpr double kAtanOfHalf = 0.4636476090008061;
// Where the reduction of atan2 moves from q/p = 0 to 1/2 and from 1/2 to 1: the
// tangents of the middle angles, so |u| <= 0.2361 either side.
constexpr double kFirstSplit = 0.2360679774997897;
constexpr double kSecondSplit = 0.7207592200561265;
// pi/2 in three parts; the first two have 33 significant bits each.
constexpr double kHalfPiHigh = 0x1.921fb54400000p+0;
constexpr double kHalfPiMiddle = 0x1.0b4611a600000p-34;
constexpr double kHalfPiLow = 0x1.3198a2e037073p-69;

// How far a ray's wall radius, formed in double before it is rounded to float, may
// lie from the scalar steps' value, given that atan2 and sin differ by at most the
// bounds: the spread of the sine's argument (lobes * atan2 + phase, two roundings),
// of the sine, and of amplitude * sine + base radius (two more roundings). Doubled,
// plus room for the rounding of radius -/+ margin itself.
double radiusMargin(const CastSettings& cast) {
  const double lobes = std::fabs(cast.lobes);
  const double phase = std::fabs(cast.phase);
  const double amplitude = std::fabs(static_cast<double>(cast.amplitude));
  const double base = std::fabs(static_cast<double>(cast.baseRadius));
  const double argumentSpread = lobes * kAtan2Difference + 0x1p-52 * (6.3 * lobes + phase);
  const double sineSpread = kSineDifference + argumentSpread;
  const double radiusSpread = amplitude * (sineSpread + 0x1p-52) + 0x1p-52 * (base + amplitude);
  return 2.0 * radiusSpread + 0x1p-50 * (base + amplitude);
}

// The same for the 16.16 map row |atan2 * 256 / 3.14159| * 65536 before truncation:
// the angle's spread scaled, plus one rounding of the quotient in each version.
constexpr double kMapRowMargin = 2.0 * tunnel_steps::kFixedOne * (tunnel_steps::kRowsPerHalfTurn / tunnel_steps::kHalfTurn) *
                                 (kAtan2Difference + 4.0 * 0x1p-52);

// Coefficients of the series, each the nearest double to its exact value.
struct SeriesCoefficients {
  double atan[12];    // (-1)^k / (2k + 1): u^(2k+1)
  double sine[8];     // (-1)^k / (2k + 1)!: r^(2k+1)
  double cosine[9];   // (-1)^k / (2k)!: r^(2k)

  constexpr SeriesCoefficients() : atan(), sine(), cosine() {
    for (int k = 0; k < 12; ++k) atan[k] = (k % 2 == 0 ? 1.0 : -1.0) / (2 * k + 1);
    double factorial = 1.0;  // exact: 16! < 2^53
    for (int n = 1; n <= 16; ++n) {
      factorial *= n;
      const double coefficient = ((n / 2) % 2 == 0 ? 1.0 : -1.0) / factorial;
      if (n % 2 == 1) sine[n / 2] = coefficient;
      else cosine[n / 2] = coefficient;
    }
    cosine[0] = 1.0;
  }
};
constexpr SeriesCoefficients kSeries;

// Two double lanes in SSE2, the baseline of every x86-64 processor (and of WebAssembly
// with SIMD). Its floats and integers use the low two lanes of their vectors; the
// roundings SSE2 lacks are formed exactly from adding and taking away 2^52, which
// rounds to the nearest integer, ties to even, in the default rounding mode.
struct Sse2 {
  static constexpr int kWidth = 2;
  static constexpr int kChunkGroups = 16;
  struct Doubles {
    __m128d v;
  };
  struct Floats {
    __m128 v;
  };
  struct Ints {
    __m128i v;
  };
  struct DoubleMask {
    __m128d v;
  };
  struct FloatMask {
    __m128 v;
  };

  static Doubles doubles(double x) { return {_mm_set1_pd(x)}; }
  static Floats floats(float x) { return {_mm_set1_ps(x)}; }
  static Ints ints(std::int32_t x) { return {_mm_set1_epi32(x)}; }
  static Doubles loadDoubles(const double* p) { return {_mm_loadu_pd(p)}; }
  static Floats loadFloats(const float* p) {
    return {_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)))};
  }
  static void store(double* p, Doubles a) { _mm_storeu_pd(p, a.v); }
  static void store(float* p, Floats a) { _mm_storel_pi(reinterpret_cast<__m64*>(p), a.v); }
  static void store(std::int32_t* p, Ints a) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), a.v); }

  static Doubles widen(Floats a) { return {_mm_cvtps_pd(a.v)}; }
  static Floats narrow(Doubles a) { return {_mm_cvtpd_ps(a.v)}; }
  static Ints truncateToInts(Doubles a) { return {_mm_cvttpd_epi32(a.v)}; }
  static Ints flipTopBit(Ints a) {
    return {_mm_xor_si128(a.v, _mm_set1_epi32(static_cast<std::int32_t>(0x80000000u)))};
  }

  static Doubles squareRoot(Doubles a) { return {_mm_sqrt_pd(a.v)}; }
  static Doubles magnitude(Doubles a) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }
  static Floats magnitude(Floats a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
  static Doubles withSignOf(Doubles size, Doubles signSource) {
    return {_mm_or_pd(size.v, _mm_and_pd(signSource.v, _mm_set1_pd(-0.0)))};
  }
  // Nearest integer, ties to even; values of 2^52 and more, infinities and NaN are
  // their own.
  static Doubles nearestInteger(Doubles a) {
    const __m128d big = _mm_set1_pd(0x1p52);
    const __m128d size = _mm_andnot_pd(_mm_set1_pd(-0.0), a.v);
    const __m128d rounded = _mm_sub_pd(_mm_add_pd(size, big), big);
    const __m128d withSign = _mm_or_pd(rounded, _mm_and_pd(a.v, _mm_set1_pd(-0.0)));
    const __m128d small = _mm_cmplt_pd(size, big);
    return {_mm_or_pd(_mm_and_pd(small, withSign), _mm_andnot_pd(small, a.v))};
  }
  static Doubles towardZero(Doubles a) {
    const __m128d size = _mm_andnot_pd(_mm_set1_pd(-0.0), a.v);
    const __m128d nearest = nearestInteger({size}).v;
    // The nearest integer above a size that is not whole is one too many.
    const __m128d whole = _mm_sub_pd(nearest, _mm_and_pd(_mm_cmpgt_pd(nearest, size), _mm_set1_pd(1.0)));
    return {_mm_or_pd(whole, _mm_and_pd(a.v, _mm_set1_pd(-0.0)))};
  }
  static Doubles downward(Doubles a) {
    const __m128d nearest = nearestInteger(a).v;
    return {_mm_sub_pd(nearest, _mm_and_pd(_mm_cmpgt_pd(nearest, a.v), _mm_set1_pd(1.0)))};
  }

  // Ordered comparisons: false where either side is not a number.
  static DoubleMask less(Doubles a, Doubles b) { return {_mm_cmplt_pd(a.v, b.v)}; }
  static DoubleMask greater(Doubles a, Doubles b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
  static DoubleMask greaterOrEqual(Doubles a, Doubles b) { return {_mm_cmpge_pd(a.v, b.v)}; }
  static DoubleMask equal(Doubles a, Doubles b) { return {_mm_cmpeq_pd(a.v, b.v)}; }
  static FloatMask less(Floats a, Floats b) { return {_mm_cmplt_ps(a.v, b.v)}; }
  static FloatMask greater(Floats a, Floats b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
  static FloatMask greaterOrEqual(Floats a, Floats b) { return {_mm_cmpge_ps(a.v, b.v)}; }
  static FloatMask equal(Floats a, Floats b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
  static DoubleMask both(DoubleMask a, DoubleMask b) { return {_mm_and_pd(a.v, b.v)}; }
  static DoubleMask either(DoubleMask a, DoubleMask b) { return {_mm_or_pd(a.v, b.v)}; }
  static unsigned bits(DoubleMask m) { return static_cast<unsigned>(_mm_movemask_pd(m.v)); }
  static unsigned bits(FloatMask m) { return static_cast<unsigned>(_mm_movemask_ps(m.v)) & 3u; }

  static Doubles select(DoubleMask m, Doubles ifSet, Doubles ifClear) {
    return {_mm_or_pd(_mm_and_pd(m.v, ifSet.v), _mm_andnot_pd(m.v, ifClear.v))};
  }
  static Floats select(FloatMask m, Floats ifSet, Floats ifClear) {
    return {_mm_or_ps(_mm_and_ps(m.v, ifSet.v), _mm_andnot_ps(m.v, ifClear.v))};
  }
  static Ints select(FloatMask m, Ints ifSet, Ints ifClear) {
    const __m128i mask = _mm_castps_si128(m.v);
    return {_mm_or_si128(_mm_and_si128(mask, ifSet.v), _mm_andnot_si128(mask, ifClear.v))};
  }

  friend Doubles operator+(Doubles a, Doubles b) { return {_mm_add_pd(a.v, b.v)}; }
  friend Doubles operator-(Doubles a, Doubles b) { return {_mm_sub_pd(a.v, b.v)}; }
  friend Doubles operator*(Doubles a, Doubles b) { return {_mm_mul_pd(a.v, b.v)}; }
  friend Doubles operator/(Doubles a, Doubles b) { return {_mm_div_pd(a.v, b.v)}; }
  friend Floats operator+(Floats a, Floats b) { return {_mm_add_ps(a.v, b.v)}; }
  friend Floats operator-(Floats a, Floats b) { return {_mm_sub_ps(a.v, b.v)}; }
  friend Floats operator*(Floats a, Floats b) { return {_mm_mul_ps(a.v, b.v)}; }
};

#if VANTRELLE_WIDE_VECTORS()

#define LANES_AVX2 VANTRELLE_AVX2 inline

// Four double lanes with their float and 32-bit integer counterparts.
struct Avx2 {
  static constexpr int kWidth = 4;
  // Groups of lanes whose stages run together (measured).
  static constexpr int kChunkGroups = 8;
  struct Doubles {
    __m256d v;
  };
  struct Floats {
    __m128 v;
  };
  struct Ints {
    __m128i v;
  };
  struct DoubleMask {
    __m256d v;
  };
  struct FloatMask {
    __m128 v;
  };

  LANES_AVX2 static Doubles doubles(double x) { return {_mm256_set1_pd(x)}; }
  LANES_AVX2 static Floats floats(float x) { return {_mm_set1_ps(x)}; }
  LANES_AVX2 static Ints ints(std::int32_t x) { return {_mm_set1_epi32(x)}; }
  LANES_AVX2 static Doubles loadDoubles(const double* p) { return {_mm256_loadu_pd(p)}; }
  LANES_AVX2 static Floats loadFloats(const float* p) { return {_mm_loadu_ps(p)}; }
  LANES_AVX2 static void store(double* p, Doubles a) { _mm256_storeu_pd(p, a.v); }
  LANES_AVX2 static void store(float* p, Floats a) { _mm_storeu_ps(p, a.v); }
  LANES_AVX2 static void store(std::int32_t* p, Ints a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }

  LANES_AVX2 static Doubles widen(Floats a) { return {_mm256_cvtps_pd(a.v)}; }
  LANES_AVX2 static Floats narrow(Doubles a) { return {_mm256_cvtpd_ps(a.v)}; }
  // Toward zero; every lane must be within the 32-bit range or not a number.
  LANES_AVX2 static Ints truncateToInts(Doubles a) { return {_mm256_cvttpd_epi32(a.v)}; }
  LANES_AVX2 static Ints flipTopBit(Ints a) {
    return {_mm_xor_si128(a.v, _mm_set1_epi32(static_cast<std::int32_t>(0x80000000u)))};
  }

  LANES_AVX2 static Doubles squareRoot(Doubles a) { return {_mm256_sqrt_pd(a.v)}; }
  LANES_AVX2 static Doubles magnitude(Doubles a) { return {_mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v)}; }
  LANES_AVX2 static Floats magnitude(Floats a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
  // magnitude (not negative) with the sign bit of signSource.
  LANES_AVX2 static Doubles withSignOf(Doubles size, Doubles signSource) {
    return {_mm256_or_pd(size.v, _mm256_and_pd(signSource.v, _mm256_set1_pd(-0.0)))};
  }
  LANES_AVX2 static Doubles nearestInteger(Doubles a) {
    return {_mm256_round_pd(a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)};
  }
  LANES_AVX2 static Doubles towardZero(Doubles a) { return {_mm256_round_pd(a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)}; }
  LANES_AVX2 static Doubles downward(Doubles a) { return {_mm256_round_pd(a.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)}; }

  // Ordered comparisons: false where either side is not a number.
  LANES_AVX2 static DoubleMask less(Doubles a, Doubles b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)}; }
  LANES_AVX2 static DoubleMask greater(Doubles a, Doubles b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)}; }
  LANES_AVX2 static DoubleMask greaterOrEqual(Doubles a, Doubles b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)}; }
  LANES_AVX2 static DoubleMask equal(Doubles a, Doubles b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)}; }
  LANES_AVX2 static FloatMask less(Floats a, Floats b) { return {_mm_cmp_ps(a.v, b.v, _CMP_LT_OQ)}; }
  LANES_AVX2 static FloatMask greater(Floats a, Floats b) { return {_mm_cmp_ps(a.v, b.v, _CMP_GT_OQ)}; }
  LANES_AVX2 static FloatMask greaterOrEqual(Floats a, Floats b) { return {_mm_cmp_ps(a.v, b.v, _CMP_GE_OQ)}; }
  LANES_AVX2 static FloatMask equal(Floats a, Floats b) { return {_mm_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
  LANES_AVX2 static DoubleMask both(DoubleMask a, DoubleMask b) { return {_mm256_and_pd(a.v, b.v)}; }
  LANES_AVX2 static DoubleMask either(DoubleMask a, DoubleMask b) { return {_mm256_or_pd(a.v, b.v)}; }
  LANES_AVX2 static unsigned bits(DoubleMask m) { return static_cast<unsigned>(_mm256_movemask_pd(m.v)); }
  LANES_AVX2 static unsigned bits(FloatMask m) { return static_cast<unsigned>(_mm_movemask_ps(m.v)); }

  LANES_AVX2 static Doubles select(DoubleMask m, Doubles ifSet, Doubles ifClear) {
    return {_mm256_blendv_pd(ifClear.v, ifSet.v, m.v)};
  }
  LANES_AVX2 static Floats select(FloatMask m, Floats ifSet, Floats ifClear) {
    return {_mm_blendv_ps(ifClear.v, ifSet.v, m.v)};
  }
  LANES_AVX2 static Ints select(FloatMask m, Ints ifSet, Ints ifClear) {
    return {_mm_castps_si128(_mm_blendv_ps(_mm_castsi128_ps(ifClear.v), _mm_castsi128_ps(ifSet.v), m.v))};
  }

  LANES_AVX2 friend Doubles operator+(Doubles a, Doubles b) { return {_mm256_add_pd(a.v, b.v)}; }
  LANES_AVX2 friend Doubles operator-(Doubles a, Doubles b) { return {_mm256_sub_pd(a.v, b.v)}; }
  LANES_AVX2 friend Doubles operator*(Doubles a, Doubles b) { return {_mm256_mul_pd(a.v, b.v)}; }
  LANES_AVX2 friend Doubles operator/(Doubles a, Doubles b) { return {_mm256_div_pd(a.v, b.v)}; }
  LANES_AVX2 friend Floats operator+(Floats a, Floats b) { return {_mm_add_ps(a.v, b.v)}; }
  LANES_AVX2 friend Floats operator-(Floats a, Floats b) { return {_mm_sub_ps(a.v, b.v)}; }
  LANES_AVX2 friend Floats operator*(Floats a, Floats b) { return {_mm_mul_ps(a.v, b.v)}; }
};

#undef LANES_AVX2
#define LANES_AVX512 VANTRELLE_AVX512 inline

// Eight double lanes; the masks are the processor's mask registers.
struct Avx512 {
  static constexpr int kWidth = 8;
  static constexpr int kChunkGroups = 4;
  struct Doubles {
    __m512d v;
  };
  struct Floats {
    __m256 v;
  };
  struct Ints {
    __m256i v;
  };
  struct DoubleMask {
    __mmask8 v;
  };
  struct FloatMask {
    __mmask8 v;
  };

  LANES_AVX512 static Doubles doubles(double x) { return {_mm512_set1_pd(x)}; }
  LANES_AVX512 static Floats floats(float x) { return {_mm256_set1_ps(x)}; }
  LANES_AVX512 static Ints ints(std::int32_t x) { return {_mm256_set1_epi32(x)}; }
  LANES_AVX512 static Doubles loadDoubles(const double* p) { return {_mm512_loadu_pd(p)}; }
  LANES_AVX512 static Floats loadFloats(const float* p) { return {_mm256_loadu_ps(p)}; }
  LANES_AVX512 static void store(double* p, Doubles a) { _mm512_storeu_pd(p, a.v); }
  LANES_AVX512 static void store(float* p, Floats a) { _mm256_storeu_ps(p, a.v); }
  LANES_AVX512 static void store(std::int32_t* p, Ints a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v); }

  LANES_AVX512 static Doubles widen(Floats a) { return {_mm512_cvtps_pd(a.v)}; }
  LANES_AVX512 static Floats narrow(Doubles a) { return {_mm512_cvtpd_ps(a.v)}; }
  LANES_AVX512 static Ints truncateToInts(Doubles a) { return {_mm512_cvttpd_epi32(a.v)}; }
  LANES_AVX512 static Ints flipTopBit(Ints a) {
    return {_mm256_xor_si256(a.v, _mm256_set1_epi32(static_cast<std::int32_t>(0x80000000u)))};
  }

  LANES_AVX512 static Doubles squareRoot(Doubles a) { return {_mm512_sqrt_pd(a.v)}; }
  LANES_AVX512 static Doubles magnitude(Doubles a) { return {_mm512_abs_pd(a.v)}; }
  LANES_AVX512 static Floats magnitude(Floats a) { return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)}; }
  LANES_AVX512 static Doubles withSignOf(Doubles size, Doubles signSource) {
    const __m512i sign = _mm512_and_epi64(_mm512_castpd_si512(signSource.v), _mm512_set1_epi64(INT64_MIN));
    return {_mm512_castsi512_pd(_mm512_or_epi64(_mm512_castpd_si512(size.v), sign))};
  }
  LANES_AVX512 static Doubles nearestInteger(Doubles a) {
    return {_mm512_roundscale_pd(a.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)};
  }
  LANES_AVX512 static Doubles towardZero(Doubles a) {
    return {_mm512_roundscale_pd(a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)};
  }
  LANES_AVX512 static Doubles downward(Doubles a) {
    return {_mm512_roundscale_pd(a.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)};
  }

  LANES_AVX512 static DoubleMask less(Doubles a, Doubles b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OQ)}; }
  LANES_AVX512 static DoubleMask greater(Doubles a, Doubles b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GT_OQ)}; }
  LANES_AVX512 static DoubleMask greaterOrEqual(Doubles a, Doubles b) {
    return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GE_OQ)};
  }
  LANES_AVX512 static DoubleMask equal(Doubles a, Doubles b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_EQ_OQ)}; }
  LANES_AVX512 static FloatMask less(Floats a, Floats b) { return {_mm256_cmp_ps_mask(a.v, b.v, _CMP_LT_OQ)}; }
  LANES_AVX512 static FloatMask greater(Floats a, Floats b) { return {_mm256_cmp_ps_mask(a.v, b.v, _CMP_GT_OQ)}; }
  LANES_AVX512 static FloatMask greaterOrEqual(Floats a, Floats b) {
    return {_mm256_cmp_ps_mask(a.v, b.v, _CMP_GE_OQ)};
  }
  LANES_AVX512 static FloatMask equal(Floats a, Floats b) { return {_mm256_cmp_ps_mask(a.v, b.v, _CMP_EQ_OQ)}; }
  LANES_AVX512 static DoubleMask both(DoubleMask a, DoubleMask b) {
    return {static_cast<__mmask8>(a.v & b.v)};
  }
  LANES_AVX512 static DoubleMask either(DoubleMask a, DoubleMask b) {
    return {static_cast<__mmask8>(a.v | b.v)};
  }
  LANES_AVX512 static unsigned bits(DoubleMask m) { return m.v; }
  LANES_AVX512 static unsigned bits(FloatMask m) { return m.v; }

  LANES_AVX512 static Doubles select(DoubleMask m, Doubles ifSet, Doubles ifClear) {
    return {_mm512_mask_blend_pd(m.v, ifClear.v, ifSet.v)};
  }
  LANES_AVX512 static Floats select(FloatMask m, Floats ifSet, Floats ifClear) {
    return {_mm256_mask_blend_ps(m.v, ifClear.v, ifSet.v)};
  }
  LANES_AVX512 static Ints select(FloatMask m, Ints ifSet, Ints ifClear) {
    return {_mm256_mask_blend_epi32(m.v, ifClear.v, ifSet.v)};
  }

  LANES_AVX512 friend Doubles operator+(Doubles a, Doubles b) { return {_mm512_add_pd(a.v, b.v)}; }
  LANES_AVX512 friend Doubles operator-(Doubles a, Doubles b) { return {_mm512_sub_pd(a.v, b.v)}; }
  LANES_AVX512 friend Doubles operator*(Doubles a, Doubles b) { return {_mm512_mul_pd(a.v, b.v)}; }
  LANES_AVX512 friend Doubles operator/(Doubles a, Doubles b) { return {_mm512_div_pd(a.v, b.v)}; }
  LANES_AVX512 friend Floats operator+(Floats a, Floats b) { return {_mm256_add_ps(a.v, b.v)}; }
  LANES_AVX512 friend Floats operator-(Floats a, Floats b) { return {_mm256_sub_ps(a.v, b.v)}; }
  LANES_AVX512 friend Floats operator*(Floats a, Floats b) { return {_mm256_mul_ps(a.v, b.v)}; }
};

#undef LANES_AVX512

#endif  // VANTRELLE_WIDE_VECTORS()

// The lanes where the series atan2 does not apply: an argument not finite, or both
// zero. The scalar steps take those rays.
template <class L>
unsigned atan2Outside(typename L::Doubles y, typename L::Doubles x) {
  const auto infinity = L::doubles(std::numeric_limits<double>::infinity());
  const auto zero = L::doubles(0.0);
  const auto finite = L::both(L::less(L::magnitude(x), infinity), L::less(L::magnitude(y), infinity));
  const auto bothZero = L::both(L::equal(x, zero), L::equal(y, zero));
  return ~L::bits(finite) | L::bits(bothZero);
}

// atan2(y, x) for finite arguments, not both zero; the error is bounded above.
template <class L>
typename L::Doubles atan2Series(typename L::Doubles y, typename L::Doubles x) {
  using Doubles = typename L::Doubles;
  const Doubles ay = L::magnitude(y);
  const Doubles ax = L::magnitude(x);
  const auto steep = L::greater(ay, ax);
  const Doubles small = L::select(steep, ax, ay);
  const Doubles large = L::select(steep, ay, ax);
  // atan(n/d) = atan(q/p) + atan((n p - d q) / (d p + n q)).
  const auto pastFirst = L::greater(small, large * L::doubles(kFirstSplit));
  const auto pastSecond = L::greater(small, large * L::doubles(kSecondSplit));
  const Doubles one = L::doubles(1.0);
  const Doubles p = L::select(pastSecond, one, L::select(pastFirst, L::doubles(2.0), one));
  const Doubles q = L::select(pastFirst, one, L::doubles(0.0));
  const Doubles offset =
      L::select(pastSecond, L::doubles(kPi / 4), L::select(pastFirst, L::doubles(kAtanOfHalf), L::doubles(0.0)));
  const Doubles u = (small * p - large * q) / (large * p + small * q);
  const Doubles z = u * u;
  // -1/3 + z/5 - z^2/7 + ... - z^10/23
  Doubles series = L::doubles(kSeries.atan[11]);
  for (int k = 10; k >= 1; --k) series = series * z + L::doubles(kSeries.atan[k]);
  Doubles angle = offset + (u + (u * z) * series);
  angle = L::select(steep, L::doubles(kPi / 2) - angle, angle);
  angle = L::select(L::less(x, L::doubles(0.0)), L::doubles(kPi) - angle, angle);
  return L::withSignOf(angle, y);
}

// sin(x) for |x| <= kSineArgumentLimit; the error is bounded above.
template <class L>
typename L::Doubles sineSeries(typename L::Doubles x) {
  using Doubles = typename L::Doubles;
  const Doubles k = L::nearestInteger(x * L::doubles(2.0 / kPi));
  const Doubles r = ((x - k * L::doubles(kHalfPiHigh)) - k * L::doubles(kHalfPiMiddle)) - k * L::doubles(kHalfPiLow);
  const Doubles z = r * r;
  // Sine: r + r^3 (-1/3! + r^2/5! - ... - r^12/15!); cosine: 1 + r^2 (-1/2! + ... + r^14/16!).
  Doubles sineSum = L::doubles(kSeries.sine[7]);
  for (int i = 6; i >= 1; --i) sineSum = sineSum * z + L::doubles(kSeries.sine[i]);
  Doubles cosineSum = L::doubles(kSeries.cosine[8]);
  for (int i = 7; i >= 1; --i) cosineSum = cosineSum * z + L::doubles(kSeries.cosine[i]);
  const Doubles sine = r + (r * z) * sineSum;
  const Doubles cosine = L::doubles(1.0) + z * cosineSum;
  // The quarter turn k mod 4 picks the function and the sign.
  const Doubles quarter = k - L::doubles(4.0) * L::downward(k * L::doubles(0.25));
  const auto odd = L::either(L::equal(quarter, L::doubles(1.0)), L::equal(quarter, L::doubles(3.0)));
  const Doubles value = L::select(odd, cosine, sine);
  return L::select(L::greaterOrEqual(quarter, L::doubles(2.0)), L::doubles(-0.0) - value, value);
}

// wrapToInt32 in lanes: truncated toward zero, then the low 32 bits of the 64-bit
// two's complement value, found as t - 2^32 floor(t / 2^32) (exact for |t| <= 2^63)
// and moved down by 2^31 into the converter's range. Beyond 2^63 the scalar
// conversion saturates, whose low bits are all ones (above) or all zeros (below).
template <class L>
typename L::Ints wrapLanes(typename L::Doubles value) {
  const auto whole = L::towardZero(value);
  const auto turns = L::downward(whole * L::doubles(0x1p-32));
  auto shifted = (whole - turns * L::doubles(0x1p32)) - L::doubles(0x1p31);
  shifted = L::select(L::greaterOrEqual(value, L::doubles(0x1p63)), L::doubles(0x1p31 - 1.0), shifted);
  shifted = L::select(L::less(value, L::doubles(-0x1p63)), L::doubles(-0x1p31), shifted);
  return L::flipTopBit(L::truncateToInts(shifted));
}

template <class L>
void castGroups(const TurnedRays& rays, const CastSettings& cast, TunnelGrid& grid) {
  using Doubles = typename L::Doubles;
  using Floats = typename L::Floats;
  using Ints = typename L::Ints;
  constexpr int kWidth = L::kWidth;
  constexpr unsigned kAllLanes = (1u << kWidth) - 1;

  const Floats cy = L::floats(rays.cy), sy = L::floats(rays.sy), cz = L::floats(rays.cz), sz = L::floats(rays.sz);
  const Floats depthSin = L::floats(rays.depthSin), depthCos = L::floats(rays.depthCos);
  const Floats eyeX = L::floats(cast.eye.x), eyeY = L::floats(cast.eye.y), eyeZ = L::floats(cast.eye.z);
  const Floats eyeDistanceSquared = L::floats(cast.eyeDistanceSquared);
  const Doubles lobes = L::doubles(cast.lobes), phase = L::doubles(cast.phase);
  const Doubles baseRadius = L::doubles(static_cast<double>(cast.baseRadius));
  const Doubles amplitude = L::doubles(static_cast<double>(cast.amplitude));
  const Doubles radiusSpread = L::doubles(radiusMargin(cast));
  const Doubles rowSpread = L::doubles(kMapRowMargin);
  const Doubles fixedOne = L::doubles(tunnel_steps::kFixedOne);
  const Ints missedU = L::ints(tunnel_steps::kMissedWall.u);
  const Ints missedV = L::ints(tunnel_steps::kMissedWall.v);
  const Ints missedShade = L::ints(tunnel_steps::kMissedWall.shade);
  const Floats darkest = L::floats(tunnel_steps::kDarkestShade), lightest = L::floats(tunnel_steps::kLightestShade);

  // Each stage runs over a chunk of groups before the next starts: the groups are
  // independent, so the processor overlaps their long chains of dependent steps.
  constexpr int kGroups = L::kChunkGroups;
  static_assert(TurnedRays::kCapacity % (kWidth * kGroups) == 0);
  for (int chunk = 0; chunk < TurnedRays::kCount; chunk += kWidth * kGroups) {
    Floats rayX[kGroups], rayY[kGroups], rayZ[kGroups], dx[kGroups], dy[kGroups], dz[kGroups];
    Doubles wide[kGroups];
    unsigned scalarLanes[kGroups];

    // The remaining stages of the rotation and the unit direction, as in
    // GridRotation::ray and Vector3::normalized.
    for (int g = 0; g < kGroups; ++g) {
      const int first = chunk + g * kWidth;
      const Floats a1 = L::loadFloats(rays.columnPlusRow + first);
      const Floats b1 = L::loadFloats(rays.columnMinusRow + first);
      rayX[g] = a1 * cy + depthSin;
      const Floats d1 = a1 * sy - depthCos;
      rayY[g] = b1 * cz + d1 * sz;
      rayZ[g] = b1 * sz - d1 * cz;
      const Doubles wideX = L::widen(rayX[g]), wideY = L::widen(rayY[g]), wideZ = L::widen(rayZ[g]);
      const Doubles lengthSquared = wideX * wideX + wideY * wideY + wideZ * wideZ;
      // A zero length gives not-a-number lanes here, which go to the scalar steps below.
      const Floats factor = L::narrow(L::squareRoot(L::doubles(1.0) / lengthSquared));
      dx[g] = rayX[g] * factor;
      dy[g] = rayY[g] * factor;
      dz[g] = rayZ[g] * factor;
      scalarLanes[g] = atan2Outside<L>(L::widen(dx[g]), L::widen(dy[g]));
    }

    // The ripple's argument, then the wall radius.
    for (int g = 0; g < kGroups; ++g) wide[g] = lobes * atan2Series<L>(L::widen(dx[g]), L::widen(dy[g])) + phase;
    Floats radius[kGroups];
    for (int g = 0; g < kGroups; ++g) {
      const Doubles wideRadius = baseRadius + amplitude * sineSeries<L>(wide[g]);
      radius[g] = L::narrow(wideRadius);
      scalarLanes[g] |=
          ~L::bits(L::equal(L::narrow(wideRadius - radiusSpread), L::narrow(wideRadius + radiusSpread)));
    }

    // The wall distance and the hit, as in tunnel_steps::wallDistance and wallHit.
    typename L::FloatMask misses[kGroups];
    Doubles hitX[kGroups], hitY[kGroups];
    Ints u[kGroups], shadeFixed[kGroups];
    for (int g = 0; g < kGroups; ++g) {
      const Floats a = dx[g] * dx[g] + dy[g] * dy[g];
      const Floats b = L::floats(2.0f) * (eyeX * dx[g] + eyeY * dy[g]);
      const Floats c = eyeDistanceSquared - radius[g] * radius[g];
      const Floats discriminant = b * b - L::floats(4.0f) * a * c;
      misses[g] = L::less(discriminant, L::floats(0.0f));
      const Doubles twoA = L::doubles(2.0) * L::widen(a);
      const Doubles root = L::squareRoot(L::widen(discriminant));
      const Floats distance = L::narrow((L::doubles(-0.0) - L::widen(b) - root) / twoA);
      hitX[g] = L::widen(eyeX + dx[g] * distance);
      hitY[g] = L::widen(eyeY + dy[g] * distance);
      const Floats hitZ = eyeZ + dz[g] * distance;
      u[g] = wrapLanes<L>((L::magnitude(L::widen(hitZ)) * L::doubles(tunnel_steps::kColumnsPerUnit)) * fixedOne);
      Floats shade = L::narrow(L::doubles(-0.001) * L::widen(distance) - L::doubles(100.0));
      shade = L::select(L::greater(shade, darkest), darkest, shade);
      shade = L::select(L::greaterOrEqual(shade, lightest), shade, lightest);
      shadeFixed[g] = L::truncateToInts(L::widen(shade) * fixedOne);
    }

    // The angle around the axis, as in tunnel_steps::aroundAxis.
    for (int g = 0; g < kGroups; ++g) wide[g] = atan2Series<L>(hitY[g], hitX[g]);

    // The map row, as in tunnel_steps::mapRow, and the points.
    for (int g = 0; g < kGroups; ++g) {
      const int first = chunk + g * kWidth;
      const unsigned hitLanes = ~L::bits(misses[g]) & kAllLanes;
      const Doubles rowValue =
          L::magnitude((wide[g] * L::doubles(tunnel_steps::kRowsPerHalfTurn)) / L::doubles(tunnel_steps::kHalfTurn)) *
          fixedOne;
      scalarLanes[g] |= hitLanes & (atan2Outside<L>(hitY[g], hitX[g]) |
                                    ~L::bits(L::equal(L::towardZero(rowValue - rowSpread),
                                                      L::towardZero(rowValue + rowSpread))));
      const Ints v = L::truncateToInts(rowValue);

      alignas(64) std::int32_t laneU[kWidth], laneV[kWidth], laneShade[kWidth];
      L::store(laneU, L::select(misses[g], missedU, u[g]));
      L::store(laneV, L::select(misses[g], missedV, v));
      L::store(laneShade, L::select(misses[g], missedShade, shadeFixed[g]));
      const int lanes = TurnedRays::kCount - first < kWidth ? TurnedRays::kCount - first : kWidth;
      if (lanes <= 0) break;
      TunnelPoint* out = grid.point + first;
      for (int lane = 0; lane < lanes; ++lane) out[lane] = {laneU[lane], laneV[lane], laneShade[lane]};

      const unsigned scalar = scalarLanes[g] & ((1u << lanes) - 1);
      if (scalar != 0) {
        alignas(64) float laneX[kWidth], laneY[kWidth], laneZ[kWidth];
        L::store(laneX, rayX[g]);
        L::store(laneY, rayY[g]);
        L::store(laneZ, rayZ[g]);
        for (int lane = 0; lane < lanes; ++lane)
          if ((scalar >> lane) & 1u)
            out[lane] = tunnel_steps::traceRay(Vector3{laneX[lane], laneY[lane], laneZ[lane]}.normalized(), cast);
      }
    }
  }
}

template <class L>
void atan2Batch(const double* y, const double* x, double* out, std::size_t count) {
  constexpr std::size_t kWidth = L::kWidth;
  for (std::size_t first = 0; first < count; first += kWidth) {
    double laneY[kWidth] = {}, laneX[kWidth] = {}, result[kWidth];
    const std::size_t lanes = count - first < kWidth ? count - first : kWidth;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      laneY[lane] = y[first + lane];
      laneX[lane] = x[first + lane];
    }
    L::store(result, atan2Series<L>(L::loadDoubles(laneY), L::loadDoubles(laneX)));
    for (std::size_t lane = 0; lane < lanes; ++lane) out[first + lane] = result[lane];
  }
}

template <class L>
void sineBatch(const double* argument, double* out, std::size_t count) {
  constexpr std::size_t kWidth = L::kWidth;
  for (std::size_t first = 0; first < count; first += kWidth) {
    double lane[kWidth] = {}, result[kWidth];
    const std::size_t lanes = count - first < kWidth ? count - first : kWidth;
    for (std::size_t i = 0; i < lanes; ++i) lane[i] = argument[first + i];
    L::store(result, sineSeries<L>(L::loadDoubles(lane)));
    for (std::size_t i = 0; i < lanes; ++i) out[first + i] = result[i];
  }
}

// The entry points of each width. flatten inlines every helper above into them, so the
// whole of each runs with its own instruction set.
__attribute__((flatten)) void castSse2(const TurnedRays& rays, const CastSettings& cast, TunnelGrid& grid) {
  castGroups<Sse2>(rays, cast, grid);
}
__attribute__((flatten)) void atan2Sse2(const double* y, const double* x, double* out, std::size_t count) {
  atan2Batch<Sse2>(y, x, out, count);
}
__attribute__((flatten)) void sineSse2(const double* argument, double* out, std::size_t count) {
  sineBatch<Sse2>(argument, out, count);
}

#if VANTRELLE_WIDE_VECTORS()

VANTRELLE_AVX2 __attribute__((flatten)) void castAvx2(const TurnedRays& rays, const CastSettings& cast,
                                                      TunnelGrid& grid) {
  castGroups<Avx2>(rays, cast, grid);
}
VANTRELLE_AVX512 __attribute__((flatten)) void castAvx512(const TurnedRays& rays, const CastSettings& cast,
                                                          TunnelGrid& grid) {
  castGroups<Avx512>(rays, cast, grid);
}
VANTRELLE_AVX2 __attribute__((flatten)) void atan2Avx2(const double* y, const double* x, double* out,
                                                       std::size_t count) {
  atan2Batch<Avx2>(y, x, out, count);
}
VANTRELLE_AVX512 __attribute__((flatten)) void atan2Avx512(const double* y, const double* x, double* out,
                                                           std::size_t count) {
  atan2Batch<Avx512>(y, x, out, count);
}
VANTRELLE_AVX2 __attribute__((flatten)) void sineAvx2(const double* argument, double* out, std::size_t count) {
  sineBatch<Avx2>(argument, out, count);
}
VANTRELLE_AVX512 __attribute__((flatten)) void sineAvx512(const double* argument, double* out, std::size_t count) {
  sineBatch<Avx512>(argument, out, count);
}

#endif  // VANTRELLE_WIDE_VECTORS()

#endif  // VANTRELLE_SSE2_VECTORS()

bool finite(double value) { return std::isfinite(value); }

}  // namespace

bool lanesTake(const CastSettings& cast, const TurnedRays& rays) {
  // With the sines and cosines finite, so is every ray of the grid.
  const double settings[] = {cast.eye.x, cast.eye.y,      cast.eye.z,     cast.eyeDistanceSquared,
                             cast.baseRadius, cast.amplitude, cast.lobes,  cast.phase,
                             rays.sx,    rays.cx,         rays.sy,        rays.cy,
                             rays.sz,    rays.cz,         rays.depthSin,  rays.depthCos};
  for (const double value : settings)
    if (!finite(value)) return false;
  // |atan2| <= pi, with room for rounding.
  return 3.2 * std::fabs(cast.lobes) + std::fabs(cast.phase) <= kSineArgumentLimit;
}

#if VANTRELLE_SSE2_VECTORS()

void castInLanes(processor::VectorLevel level, const TurnedRays& rays, const CastSettings& cast, TunnelGrid& grid) {
#if VANTRELLE_WIDE_VECTORS()
  if (level == processor::VectorLevel::Avx512) return castAvx512(rays, cast, grid);
  if (level == processor::VectorLevel::Avx2) return castAvx2(rays, cast, grid);
#endif
  static_cast<void>(level);
  castSse2(rays, cast, grid);
}

void atan2InLanes(processor::VectorLevel level, const double* y, const double* x, double* out, std::size_t count) {
#if VANTRELLE_WIDE_VECTORS()
  if (level == processor::VectorLevel::Avx512) return atan2Avx512(y, x, out, count);
  if (level == processor::VectorLevel::Avx2) return atan2Avx2(y, x, out, count);
#endif
  static_cast<void>(level);
  atan2Sse2(y, x, out, count);
}

void sineInLanes(processor::VectorLevel level, const double* argument, double* out, std::size_t count) {
#if VANTRELLE_WIDE_VECTORS()
  if (level == processor::VectorLevel::Avx512) return sineAvx512(argument, out, count);
  if (level == processor::VectorLevel::Avx2) return sineAvx2(argument, out, count);
#endif
  static_cast<void>(level);
  sineSse2(argument, out, count);
}

#endif  // VANTRELLE_SSE2_VECTORS()

}  // namespace tunnel_lanes
