# What `cmake --install` puts where, and the Debian package made of it
# (`cpack -G DEB` in the build directory). Included by the top CMakeLists.
# The places themselves are dist/install_dirs.cmake's, which the server's
# rules use too.

# The game finds its data directory from where its executable is, so the
# path between the two is built in rather than the prefix: a tree installed
# under DESTDIR or another prefix works the same.
file(RELATIVE_PATH ZELBRIK_DATA_FROM_GAMESDIR
    /prefix/${ZELBRIK_INSTALL_GAMESDIR} /prefix/${ZELBRIK_INSTALL_DATADIR})
set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/home.cpp PROPERTIES
    COMPILE_DEFINITIONS ZELBRIK_DATA_FROM_GAMESDIR="${ZELBRIK_DATA_FROM_GAMESDIR}")

# Debian keeps manual pages and changelogs compressed, without a time stamp.
find_program(GZIP_TOOL gzip REQUIRED)
set(DIST_OUT ${CMAKE_BINARY_DIR}/dist)
foreach(file zelbrik.6 changelog)
    add_custom_command(
        OUTPUT ${DIST_OUT}/${file}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${DIST_OUT}
        COMMAND ${GZIP_TOOL} -9nc ${CMAKE_SOURCE_DIR}/dist/${file} > ${DIST_OUT}/${file}.gz
        DEPENDS ${CMAKE_SOURCE_DIR}/dist/${file}
        VERBATIM)
    list(APPEND DIST_COMPRESSED ${DIST_OUT}/${file}.gz)
endforeach()
add_custom_target(dist_compressed ALL DEPENDS ${DIST_COMPRESSED})

# The installed game is the bare program: the datafile has a directory of
# its own, and Debian's strip would cut an appended copy off anyway.
install(TARGETS zelbrik_bare RUNTIME DESTINATION ${ZELBRIK_INSTALL_GAMESDIR})
install(FILES ${DATAFILE} DESTINATION ${ZELBRIK_INSTALL_DATADIR})
install(FILES dist/zelbrik.desktop dist/zelbrik-setup.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES dist/zelbrik.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
foreach(size ${ICON_SIZES})
    install(FILES ${ICON_DIR}/${size}x${size}/zelbrik.png
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${ICON_DIR}/scalable/zelbrik.svg
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES ${DIST_OUT}/zelbrik.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES README.md dist/copyright ${DIST_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README's pictures and the documents it links to, beside it.
install(DIRECTORY screenshots docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ------------------------------------------------------------------ package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelbrik)
set(CPACK_PACKAGE_VENDOR "Dremko Enterprises")
set(CPACK_PACKAGE_CONTACT "Dremko Enterprises <zelbrik@dremko.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://dremko.example/zelbrik/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The summary, then the long text; CPack indents its lines itself. (With
# no CPACK_PACKAGE_DESCRIPTION_SUMMARY, CPack adds none of its own to each
# package: the server's has another, dist/server_install.cmake.)
# The pads' SDL is opened at run time, so no library link names it.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.18)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"arcade bat-and-ball game with rockets
Zelbrik is a small arcade game in 320 x 200 with 256 colours. Two paddles
guard the left and right edges of a drifting starfield; balls fly
diagonally between them, and each side has three rockets to fire at the
other paddle. A ball that gets past a paddle, or a rocket that hits it,
costs a life.

Play against the computer or against a friend on the same keyboard. The
pictures, sounds and tracker music are all made by the game's own code.")
include(CPack)
