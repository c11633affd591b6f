# Test programs of the Windows build run under Wine, through a wrapper that gives them this
# build's own prefix. Included before the test targets, so they take it as their emulator.
set(PROXYSCOUT_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(PROXYSCOUT_WINE_ENV ${CMAKE_SOURCE_DIR}/cmake/wine_env.sh)
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine_run.sh.in ${CMAKE_BINARY_DIR}/wine_run.sh @ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine_run.sh)
