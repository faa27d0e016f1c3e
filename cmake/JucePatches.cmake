# Builds juce_gui_basics from a patched copy of Debian's module source: the patch and the reasons for
# each of its changes are in juce-linux-window.patch. The copy lives in the build folder and is made
# again whenever the patch or the installed source changes; every target that includes
# <juce_gui_basics/...> sees the copy first, through juce_shared's include path.
find_program(QUENARI_PATCH_PROGRAM patch REQUIRED)

set(QUENARI_JUCE_PATCH ${CMAKE_CURRENT_LIST_DIR}/juce-linux-window.patch)
set(QUENARI_JUCE_PATCHED_FILES
    native/juce_linux_Windowing.cpp
    native/x11/juce_linux_XWindowSystem.h
    native/x11/juce_linux_XWindowSystem.cpp)
set(QUENARI_PATCHED_JUCE_MODULES ${CMAKE_BINARY_DIR}/juce-patched)

set(pristine_gui_basics ${JUCE_MODULES_DIR}/juce_gui_basics)
set(patched_gui_basics ${QUENARI_PATCHED_JUCE_MODULES}/juce_gui_basics)

set(fingerprint_inputs ${QUENARI_JUCE_PATCH})
foreach(file IN LISTS QUENARI_JUCE_PATCHED_FILES)
    list(APPEND fingerprint_inputs ${pristine_gui_basics}/${file})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fingerprint_inputs})

set(fingerprint "")
foreach(input IN LISTS fingerprint_inputs)
    file(SHA256 ${input} hash)
    string(APPEND fingerprint "${hash}\n")
endforeach()

# Copying anew at every configure would touch every file and rebuild JUCE each time.
set(stamp ${QUENARI_PATCHED_JUCE_MODULES}/juce_gui_basics.stamp)
set(stamped "")
if(EXISTS ${stamp})
    file(READ ${stamp} stamped)
endif()

if(NOT stamped STREQUAL fingerprint OR NOT EXISTS ${patched_gui_basics})
    file(REMOVE_RECURSE ${patched_gui_basics} ${stamp})
    file(COPY ${pristine_gui_basics} DESTINATION ${QUENARI_PATCHED_JUCE_MODULES})
    execute_process(
        COMMAND ${QUENARI_PATCH_PROGRAM} -p1 --forward --batch --quiet -i ${QUENARI_JUCE_PATCH}
        WORKING_DIRECTORY ${patched_gui_basics}
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
        file(REMOVE_RECURSE ${patched_gui_basics})
        message(FATAL_ERROR "${QUENARI_JUCE_PATCH} does not apply to ${pristine_gui_basics}:\n${patch_output}")
    endif()
    file(WRITE ${stamp} "${fingerprint}")
endif()

set_target_properties(juce_gui_basics PROPERTIES
    INTERFACE_SOURCES ${patched_gui_basics}/juce_gui_basics.cpp)
