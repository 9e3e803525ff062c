// The processor's vector intrinsics for the effects' wider inner loops. GCC 12 reports
// the undefined pass-through operand inside some unmasked AVX-512 intrinsics as
// uninitialised; the operand is never read, so the report is silenced for the header.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
