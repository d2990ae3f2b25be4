// WIDEST_LANES before a function compiles it once for each width of the
// processor's vector lanes (AVX-512, AVX2 and the build's baseline), the
// one the processor has chosen when the program starts. For loops of the
// field's points whose operations are each rounded as IEEE says (no
// contraction of a multiply and an add: the build forbids it), so that the
// values are the same bits in every width.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__)
#define WIDEST_LANES __attribute__((target_clones("avx512f", "avx2", "default"), flatten))
#else
#define WIDEST_LANES
#endif
