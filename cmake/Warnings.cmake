# Warnings for the project's own code; JUCE's module sources are third-party and
# compiled without them.
add_library(quenari_warnings INTERFACE)
target_compile_options(quenari_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Werror
    -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align -Wunreachable-code
    -Wredundant-decls -Wzero-as-null-pointer-constant)
