# What `cmake --install --component server` puts where, and the Debian
# package zelbrik-server made of it beside the game's (`cpack -G DEB` makes
# both). Included by the top CMakeLists before dist/install.cmake, whose
# CPack settings both packages share. The server's files are left out of a
# plain `cmake --install`, which installs the game alone.
include(GNUInstallDirs)
find_program(GZIP_TOOL gzip REQUIRED)

set(SERVER_DIST_OUT ${CMAKE_BINARY_DIR}/dist)
add_custom_command(
    OUTPUT ${SERVER_DIST_OUT}/zelbrik-server.6.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SERVER_DIST_OUT}
    COMMAND ${GZIP_TOOL} -9nc ${CMAKE_SOURCE_DIR}/dist/zelbrik-server.6 > ${SERVER_DIST_OUT}/zelbrik-server.6.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/dist/zelbrik-server.6
    VERBATIM)
add_custom_target(server_manual ALL DEPENDS ${SERVER_DIST_OUT}/zelbrik-server.6.gz)

# The service and the settings have fixed places on Debian, whatever the
# prefix.
install(TARGETS zelbrik_server RUNTIME DESTINATION ${ZELBRIK_INSTALL_GAMESDIR}
    COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${SERVER_DIST_OUT}/zelbrik-server.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
    COMPONENT server EXCLUDE_FROM_ALL)
install(FILES dist/zelbrik-server.service DESTINATION /lib/systemd/system
    COMPONENT server EXCLUDE_FROM_ALL)
install(FILES dist/zelbrik-server.conf DESTINATION /etc/zelbrik RENAME server.conf
    COMPONENT server EXCLUDE_FROM_ALL)
install(FILES dist/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zelbrik-server
    COMPONENT server EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_BINARY_DIR}/dist/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zelbrik-server
    COMPONENT server EXCLUDE_FROM_ALL)

# ------------------------------------------------------------------ package
# One package a component: the game's rules name no component.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified server)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME zelbrik)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME zelbrik-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION games)
set(CPACK_DEBIAN_SERVER_DESCRIPTION
"rendezvous and relay server for Zelbrik's network matches
zelbrik-server lets two players of Zelbrik meet by a join code when
neither can reach the other directly: it tells each game the other's
endpoints so that both can punch through their home routers, and relays
the match when that fails. It runs as a systemd service with a dynamic
user and keeps all its state in memory.")
# dpkg keeps an administrator's changes to the settings.
file(WRITE ${SERVER_DIST_OUT}/server-control/conffiles "/etc/zelbrik/server.conf\n")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${SERVER_DIST_OUT}/server-control/conffiles)
