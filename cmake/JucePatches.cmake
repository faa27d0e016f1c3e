# SPDX-License-Identifier: GPL-3.0-or-later
# Builds some of JUCE's modules from patched copies of Debian's module source. Each supported JUCE
# version has its own folder of patches, cmake/juce-<version>, one change to one module per patch,
# named <module>-<order>-<change>.patch; each says in its header what it changes, why, and what was
# measured. A copy lives in the build folder and is made again whenever a patch or the installed
# source changes; every target that includes a patched module's headers sees the copy first, through
# juce_shared's include path.
#
# The patches only save CPU time and fix faults that JUCE shows rarely: -DQUENARI_PATCH_JUCE=OFF builds
# JUCE as Debian ships it, and everything works, at a higher cost.
option(QUENARI_PATCH_JUCE "Build JUCE with the patches in cmake/juce-<version>" ON)

file(GLOB quenari_juce_patch_folders LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_LIST_DIR}
    ${CMAKE_CURRENT_LIST_DIR}/juce-*)
set(QUENARI_SUPPORTED_JUCE_VERSIONS "")
foreach(folder IN LISTS quenari_juce_patch_folders)
    string(REGEX REPLACE "^juce-" "" version ${folder})
    list(APPEND QUENARI_SUPPORTED_JUCE_VERSIONS ${version})
endforeach()
list(SORT QUENARI_SUPPORTED_JUCE_VERSIONS COMPARE NATURAL)

if(NOT JUCE_VERSION IN_LIST QUENARI_SUPPORTED_JUCE_VERSIONS)
    list(JOIN QUENARI_SUPPORTED_JUCE_VERSIONS " and " supported)
    message(FATAL_ERROR "Found JUCE ${JUCE_VERSION}; Quenari builds with JUCE ${supported} only.")
endif()

# Module name, then its patch, for each patch in the order applied; the test juce_patches_apply reads it.
set(QUENARI_JUCE_PATCHES "")

if(NOT QUENARI_PATCH_JUCE)
    return()
endif()

find_program(QUENARI_PATCH_PROGRAM patch REQUIRED)
set(QUENARI_PATCHED_JUCE_MODULES ${CMAKE_BINARY_DIR}/juce-patched)
set(QUENARI_JUCE_PATCH_FOLDER ${CMAKE_CURRENT_LIST_DIR}/juce-${JUCE_VERSION})

# quenari_patch_juce_module(MODULE): builds MODULE from a copy of its source with its patches applied.
function(quenari_patch_juce_module module)
    file(GLOB patches ${QUENARI_JUCE_PATCH_FOLDER}/${module}-*.patch)
    list(SORT patches)

    set(pristine ${JUCE_MODULES_DIR}/${module})
    set(patched ${QUENARI_PATCHED_JUCE_MODULES}/${module})

    # The patches and the installed files they change, read from the patches' own file names.
    set(fingerprint_inputs ${patches})
    foreach(patch IN LISTS patches)
        file(STRINGS ${patch} targets REGEX "^\\+\\+\\+ b/")
        foreach(target IN LISTS targets)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t\r]*).*" "\\1" file "${target}")
            list(APPEND fingerprint_inputs ${pristine}/${file})
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES fingerprint_inputs)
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
        foreach(patch IN LISTS patches)
            execute_process(
                COMMAND ${QUENARI_PATCH_PROGRAM} -p1 --fuzz=0 --forward --batch --quiet --no-backup-if-mismatch
                        -i ${patch}
                WORKING_DIRECTORY ${patched}
                RESULT_VARIABLE patch_result
                OUTPUT_VARIABLE patch_output
                ERROR_VARIABLE patch_output)
            if(NOT patch_result EQUAL 0)
                file(REMOVE_RECURSE ${patched})
                message(FATAL_ERROR "${patch} does not apply to ${pristine}:\n${patch_output}")
            endif()
        endforeach()
        file(WRITE ${stamp} "${fingerprint}")
    endif()

    set_target_properties(${module} PROPERTIES INTERFACE_SOURCES ${patched}/${module}.cpp)
    foreach(patch IN LISTS patches)
        list(APPEND QUENARI_JUCE_PATCHES ${module} ${patch})
    endforeach()
    set(QUENARI_JUCE_PATCHES ${QUENARI_JUCE_PATCHES} PARENT_SCOPE)
endfunction()

file(GLOB all_patches RELATIVE ${QUENARI_JUCE_PATCH_FOLDER} ${QUENARI_JUCE_PATCH_FOLDER}/*.patch)
set(patched_modules "")
foreach(patch IN LISTS all_patches)
    string(REGEX REPLACE "-.*" "" module ${patch})
    list(APPEND patched_modules ${module})
endforeach()
list(REMOVE_DUPLICATES patched_modules)
foreach(module IN LISTS patched_modules)
    quenari_patch_juce_module(${module})
endforeach()
