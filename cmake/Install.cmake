# SPDX-License-Identifier: GPL-3.0-or-later
# What `make install` and the Debian package put on the system, in the usual
# places under the prefix: the two programs, the desktop entry with its icon and
# AppStream metadata, and the manual pages.
include(GNUInstallDirs)

install(TARGETS quenari quenari-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(quenari_desktop_files ${PROJECT_SOURCE_DIR}/app/linux)
install(FILES ${quenari_desktop_files}/quenari.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${quenari_desktop_files}/quenari.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${quenari_desktop_files}/org.quenari.Quenari.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The licence travels with the programs: JUCE's GPL covers everything it is linked into.
install(FILES ${quenari_desktop_files}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quenari)

# Manual pages go in compressed, as Debian's policy asks; gzip -n leaves the
# time stamp out, so that the same page always gives the same bytes.
find_program(QUENARI_GZIP gzip REQUIRED)
set(quenari_compressed_pages)
foreach(page ${quenari_desktop_files}/quenari.1 ${PROJECT_SOURCE_DIR}/render/quenari-render.1)
    get_filename_component(page_name ${page} NAME)
    set(compressed ${CMAKE_BINARY_DIR}/man/${page_name}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E copy ${page} ${CMAKE_BINARY_DIR}/man/${page_name}
        COMMAND ${QUENARI_GZIP} -9 -n -f ${CMAKE_BINARY_DIR}/man/${page_name}
        DEPENDS ${page}
        VERBATIM)
    list(APPEND quenari_compressed_pages ${compressed})
endforeach()
add_custom_target(manual_pages ALL DEPENDS ${quenari_compressed_pages})
install(FILES ${quenari_compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
