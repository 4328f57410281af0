// Portable four-lane double vectors (GCC/Clang vector extensions) for loops the compiler would
// otherwise leave scalar: it does not vectorise a double comparison that feeds an integer or
// boolean accumulator. Comparisons of Doubles4 give Masks4 lanes of -1 (true) or 0.
#pragma once

namespace vorn::simd {

using Doubles4 = double __attribute__((vector_size(32)));
using Masks4 = long __attribute__((vector_size(32)));

inline Doubles4 broadcast(double v) { return Doubles4{v, v, v, v}; }

}  // namespace vorn::simd

// Functions with such loops get a clone compiled for AVX2 (one instruction per four lanes),
// picked at load time; `flatten` inlines the callees so that they are compiled for the clone too.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VORN_AVX2_CLONES __attribute__((flatten, target_clones("avx2", "default")))
#else
#define VORN_AVX2_CLONES
#endif
