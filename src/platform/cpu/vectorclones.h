#pragma once

// Marks a function whose loop is worth vectorising at the processor's full
// width: the compiler builds it once for AVX2 and once for the base
// instruction set, and the loader picks the one the processor runs. Where the
// compiler or the processor family has no such clones, the function is built
// once, as any other.
//
// The function must be a plain (non-template, non-inline) function; what it
// calls inline is built into each clone.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HALVORIX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define HALVORIX_VECTOR_CLONES
#endif
