#pragma once

// Marks a function whose loop is worth vectorising at the processor's full
// width: the compiler builds it once for AVX2 and once for the base
// instruction set, and the loader picks the one the processor runs. Where the
// compiler or the processor family has no such clones, the function is built
// once, as any other.
//
// The function must be a plain (non-template, non-inline) function; what it
// calls inline is built into each clone.
//
// Not under ThreadSanitizer: the loader runs the chooser of the clones while it
// relocates the program, before the sanitizer's runtime is ready, and the
// instrumented chooser then crashes the program before main.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HALVORIX_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define HALVORIX_THREAD_SANITIZER 1
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(HALVORIX_THREAD_SANITIZER)
#define HALVORIX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define HALVORIX_VECTOR_CLONES
#endif
