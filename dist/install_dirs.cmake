# Where things are installed, under the prefix: the game's and the
# server's install rules both go by these.
include(GNUInstallDirs)

set(ZELBRIK_INSTALL_GAMESDIR games CACHE STRING
    "Where the game is installed, under the prefix")
set(ZELBRIK_INSTALL_DATADIR ${CMAKE_INSTALL_DATAROOTDIR}/games/zelbrik CACHE STRING
    "Where the datafile is installed, under the prefix")
