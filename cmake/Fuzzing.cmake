# SPDX-License-Identifier: GPL-3.0-or-later
# The fuzz build instruments every target, JUCE included, for libFuzzer's coverage feedback and
# runs it under AddressSanitizer and UndefinedBehaviorSanitizer, so that a fault anywhere below a
# fuzz target stops the run. Only the targets in tests/fuzz link libFuzzer's main.
if(QUENARI_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUENARI_BUILD_FUZZERS needs clang: configure with CC=clang CXX=clang++")
    endif()
    if(NOT QUENARI_SANITIZE)
        set(QUENARI_SANITIZE address,undefined)
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
