# SPDX-License-Identifier: GPL-3.0-or-later
# Warnings for the project's own code; JUCE's module sources are third-party and
# compiled without them. The plain build treats them as errors; sanitizer builds
# do not, because instrumentation makes GCC report out-of-bounds accesses that
# cannot happen (its -Warray-bounds sees through the sanitizer's checks).
add_library(quenari_warnings INTERFACE)
if(NOT QUENARI_SANITIZE)
    target_compile_options(quenari_warnings INTERFACE -Werror)
endif()
target_compile_options(quenari_warnings INTERFACE
    -Wall -Wextra -Wpedantic
    -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align -Wunreachable-code
    -Wredundant-decls -Wzero-as-null-pointer-constant)
