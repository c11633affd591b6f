# Cross build for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(MINGW_TRIPLET i686-w64-mingw32)
# The win32 thread model: its run time imports only functions Windows XP SP3 has, but for
# the condition variables and GetThreadId of GCC 14's, which the shipped program supplies
# itself (platform/xp_thread_functions_win32.cpp). GCC 12's posix model's thread library
# imports GetTickCount64 (Vista on), which its locale and static-guard code pull into every
# program. GoogleTest needs std::mutex, which the win32
# model of GCC 12 lacks: its programs take the posix model (cmake/posix_thread_model.cmake).
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(PROXYSCOUT_POSIX_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
# A build directory keeps the compiler it was first configured with. One configured with
# the posix model (its cached archiver says so) would go on building the tool with that
# model's objects and thread library: it must be made afresh.
if(CMAKE_CXX_COMPILER_AR MATCHES "-posix$")
  message(FATAL_ERROR "${CMAKE_BINARY_DIR} was configured with the posix thread model's "
                      "compiler; remove that directory and build again.")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A static run time for every program, so each needs no DLL beyond the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
