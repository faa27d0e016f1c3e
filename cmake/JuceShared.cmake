# SPDX-License-Identifier: GPL-3.0-or-later
# JUCE's modules are compiled once into one static library that the synthesiser,
# the engine, the interface, the app, the renderer and the tests all link, so a test
# build never recompiles JUCE.
add_library(juce_shared STATIC)

if(QUENARI_ENGINE_ONLY)
    # What the world, the synth and the engine need, and nothing that draws, plays or patches.
    set(QUENARI_JUCE_MODULES juce::juce_core juce::juce_audio_basics juce::juce_audio_formats juce::juce_dsp)
else()
    include(${CMAKE_CURRENT_LIST_DIR}/JucePatches.cmake)
    set(QUENARI_JUCE_MODULES
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_utils
        juce::juce_dsp)
endif()

# Debian builds JUCE's image codecs against the system's libpng and libjpeg. Its JUCE package names
# them in a target of its own (juce::pkgconfig_JUCE_IMG_LINUX_DEPS), which no other JUCE defines, so
# we find them ourselves.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT QUENARI_ENGINE_ONLY)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(JUCE_IMAGE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg)
endif()

target_link_libraries(juce_shared
    PRIVATE
        ${QUENARI_JUCE_MODULES}
    PUBLIC
        juce::juce_recommended_config_flags
        $<TARGET_NAME_IF_EXISTS:PkgConfig::JUCE_IMAGE_CODECS>)

target_compile_definitions(juce_shared
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=0
    INTERFACE
        $<TARGET_PROPERTY:juce_shared,COMPILE_DEFINITIONS>)

# The patched modules come before the installed ones, for JUCE's own sources and for every consumer.
if(NOT QUENARI_ENGINE_ONLY AND QUENARI_PATCH_JUCE)
    target_include_directories(juce_shared BEFORE PRIVATE ${QUENARI_PATCHED_JUCE_MODULES})
endif()

# Consumers see JUCE's headers as system headers, so that our stricter warnings
# apply to our own code only.
target_include_directories(juce_shared SYSTEM
    INTERFACE
        $<TARGET_PROPERTY:juce_shared,INCLUDE_DIRECTORIES>)

set_target_properties(juce_shared PROPERTIES POSITION_INDEPENDENT_CODE ON)
