# SPDX-License-Identifier: GPL-3.0-or-later
# Sanitizer builds instrument everything, JUCE included, so that the sanitizer
# sees every access made by either thread.
if(QUENARI_SANITIZE)
    add_compile_options(-fsanitize=${QUENARI_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${QUENARI_SANITIZE})
    if(QUENARI_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()
