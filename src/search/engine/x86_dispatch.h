#pragma once

// Code for instructions beyond the target's baseline is compiled only where the compiler can
// build it for one function at a time (a target attribute) and tell at run time whether the
// processor has them: GCC and clang on x86, in 64-bit and 32-bit programs. Everywhere else, only
// portable code is built.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QUEENS_X86_DISPATCH 1
// A function compiled for the given instructions, which runs only once the processor is known
// to have them.
#define QUEENS_TARGET(features) __attribute__((target(features)))
#else
#define QUEENS_X86_DISPATCH 0
#endif
