# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, which std::thread
# needs) and runs what it builds under Wine. Everything is linked statically, so a built .exe needs no
# DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CLOUDCOVER_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CLOUDCOVER_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CLOUDCOVER_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CLOUDCOVER_MINGW_TRIPLET}-windres)

# Libraries built for Windows by tools/build-windows.sh (GoogleTest) live under build/windows-deps.
get_filename_component(CLOUDCOVER_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/${CLOUDCOVER_MINGW_TRIPLET} "${CLOUDCOVER_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread are linked in, not shipped as DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest (and anything else that runs a built program) starts it through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
