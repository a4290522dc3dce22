# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, which std::thread
# needs) and runs what it builds under Wine. Everything is linked statically, so a built .exe needs no
# DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CLOUDCOVER_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CLOUDCOVER_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CLOUDCOVER_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CLOUDCOVER_MINGW_TRIPLET}-windres)

# Sets VARIABLE to the cache folder that tools/SCRIPT --print names (empty when not built yet). Asked once
# per configure; the checks CMake compiles on the way inherit the answer through the environment.
function(cloudcover_cached_folder variable script)
    if(NOT DEFINED ENV{${variable}})
        execute_process(COMMAND bash "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/${script}" --print
            OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        set(ENV{${variable}} "${folder}")
    endif()
    set(${variable} "$ENV{${variable}}" PARENT_SCOPE)
endfunction()

# GoogleTest for Windows, built once per machine by tools/build-windows-gtest.sh into its cache.
cloudcover_cached_folder(CLOUDCOVER_WINDOWS_GTEST build-windows-gtest.sh)

# Qt, libzip and QCustomPlot for Windows, when tools/build-windows-deps.sh has built them (its cache is
# outside the clone).
cloudcover_cached_folder(CLOUDCOVER_WINDOWS_LIBRARIES build-windows-deps.sh)
if(CLOUDCOVER_WINDOWS_LIBRARIES)
    # Qt's code generators (moc, rcc, uic) are the build machine's own, from Debian's Qt of the same version.
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake)
endif()
# pkg-config sees only those, never the build machine's own libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${CLOUDCOVER_WINDOWS_LIBRARIES}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_FIND_ROOT_PATH /usr/${CLOUDCOVER_MINGW_TRIPLET} ${CLOUDCOVER_WINDOWS_GTEST} ${CLOUDCOVER_WINDOWS_LIBRARIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and winpthread are linked in, not shipped as DLLs (into the plot module too).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest (and anything else that runs a built program) starts it through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
