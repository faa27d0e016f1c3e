# SPDX-License-Identifier: GPL-3.0-or-later
# The generative world is chaotic: a one-ulp difference in the tank moves every
# later note by whole tank steps. Every target therefore evaluates floating point
# exactly as written: no contraction into fused multiply-adds, no fast-math, and
# no tuning for the build machine's CPU.
add_compile_options(-ffp-contract=off -fno-fast-math)

foreach(flags_var CMAKE_C_FLAGS CMAKE_CXX_FLAGS CMAKE_C_FLAGS_RELEASE CMAKE_CXX_FLAGS_RELEASE)
    if(${flags_var} MATCHES "-Ofast|-ffast-math|-march=native")
        message(FATAL_ERROR "${flags_var} contains a flag that breaks bit-exact output: ${${flags_var}}")
    endif()
endforeach()
