# The server's sources, listed once for the build and the fuzzers: all but
# its entry point, server/main.cpp. They use ENet's sockets in main.cpp
# only, and no other library.
set(ZELBRIK_SERVER_SOURCES
    server/rendezvous_proto.cpp
    server/config.cpp
    server/limits.cpp
    server/codes.cpp
    server/relay.cpp
    server/rendezvous.cpp)
