# Cross-builds the Windows agent on Linux with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix).
# The posix thread model is needed: the default win32 one has no std::thread or std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LUMART_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LUMART_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMART_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMART_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LUMART_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: no libstdc++, libgcc or winpthread DLL to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libstdc++ -static-libgcc")

# Test programs run on this machine through Wine (ctest and gtest_discover_tests use it).
find_program(LUMART_WINE wine)
if(LUMART_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMART_WINE})
endif()

# nlohmann/json is header-only: Debian's copy, exposed without the rest of /usr/include.
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/cmake/nlohmann_json CACHE PATH "" FORCE)
