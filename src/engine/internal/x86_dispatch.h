#pragma once

// The build decides whether a target has the x86 kernels (QUEENS_X86_KERNELS, in the engine's
// CMakeLists.txt). Their code for instructions beyond the target's baseline is compiled one
// function at a time (a target attribute), and runs only once the processor is known to have
// them: what GCC and clang can do.
#ifdef QUEENS_X86_KERNELS
#if !defined(__GNUC__) && !defined(__clang__)
#error "the x86 kernels are built with GCC or clang"
#endif
#include <cpuid.h>  // for what __builtin_cpu_supports does not know by name

// A function compiled for the given instructions, which runs only once the processor is known
// to have them.
#define QUEENS_TARGET(features) __attribute__((target(features)))
#endif
