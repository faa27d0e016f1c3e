# Builds some of JUCE's modules from patched copies of Debian's module source: each patch and the
# reasons for its changes are in the patch file itself. A copy lives in the build folder and is made
# again whenever its patch or the installed source changes; every target that includes a patched
# module's headers sees the copy first, through juce_shared's include path.
find_program(QUENARI_PATCH_PROGRAM patch REQUIRED)

set(QUENARI_PATCHED_JUCE_MODULES ${CMAKE_BINARY_DIR}/juce-patched)
# Module name, then its patch, for each patched module; the test juce_patch_applies reads it.
set(QUENARI_JUCE_PATCHES "")

# quenari_patch_juce_module(MODULE PATCH FILE...): builds MODULE from a copy of its source with PATCH
# applied; the FILEs are the ones PATCH changes, relative to the module's folder.
function(quenari_patch_juce_module module patch)
    set(pristine ${JUCE_MODULES_DIR}/${module})
    set(patched ${QUENARI_PATCHED_JUCE_MODULES}/${module})

    set(fingerprint_inputs ${patch})
    foreach(file IN LISTS ARGN)
        list(APPEND fingerprint_inputs ${pristine}/${file})
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fingerprint_inputs})

    set(fingerprint "")
    foreach(input IN LISTS fingerprint_inputs)
        file(SHA256 ${input} hash)
        string(APPEND fingerprint "${hash}\n")
    endforeach()

    # Copying anew at every configure would touch every file and rebuild JUCE each time.
    set(stamp ${QUENARI_PATCHED_JUCE_MODULES}/${module}.stamp)
    set(stamped "")
    if(EXISTS ${stamp})
        file(READ ${stamp} stamped)
    endif()

    if(NOT stamped STREQUAL fingerprint OR NOT EXISTS ${patched})
        file(REMOVE_RECURSE ${patched} ${stamp})
        file(COPY ${pristine} DESTINATION ${QUENARI_PATCHED_JUCE_MODULES})
        execute_process(
            COMMAND ${QUENARI_PATCH_PROGRAM} -p1 --forward --batch --quiet -i ${patch}
            WORKING_DIRECTORY ${patched}
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            file(REMOVE_RECURSE ${patched})
            message(FATAL_ERROR "${patch} does not apply to ${pristine}:\n${patch_output}")
        endif()
        file(WRITE ${stamp} "${fingerprint}")
    endif()

    set_target_properties(${module} PROPERTIES INTERFACE_SOURCES ${patched}/${module}.cpp)
    set(QUENARI_JUCE_PATCHES ${QUENARI_JUCE_PATCHES} ${module} ${patch} PARENT_SCOPE)
endfunction()

quenari_patch_juce_module(juce_gui_basics ${CMAKE_CURRENT_LIST_DIR}/juce-linux-window.patch
    native/juce_linux_Windowing.cpp
    native/x11/juce_linux_XWindowSystem.h
    native/x11/juce_linux_XWindowSystem.cpp)

quenari_patch_juce_module(juce_audio_devices ${CMAKE_CURRENT_LIST_DIR}/juce-linux-alsa.patch
    native/juce_linux_ALSA.cpp)

quenari_patch_juce_module(juce_events ${CMAKE_CURRENT_LIST_DIR}/juce-timer.patch
    timers/juce_Timer.cpp)
