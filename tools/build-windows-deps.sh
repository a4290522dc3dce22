#!/usr/bin/env bash
# Builds what the Windows window needs and Debian ships only for Linux: Qt 6 (Core, Gui, Widgets,
# PrintSupport, Svg, Test, the Windows platform plugin and style, the offscreen plugin), zlib, libzip and
# QCustomPlot, all static, for 64-bit Windows with mingw-w64, from Debian's own source packages.
#
#   bash tools/build-windows-deps.sh           # build once; prints the folder it installed into
#   bash tools/build-windows-deps.sh --unpack  # only unpack the shared archive that fits, never build
#   bash tools/build-windows-deps.sh --print   # only print that folder (empty if not there yet)
#
# The result goes to a cache outside the clone (CLOUDCOVER_CACHE, else /var/cache/cloudcover), in a folder
# named by a key over the pinned versions, the options and the compiler, so a second run (or another
# clone) with the same key does nothing. Where ../shared/windows-deps/ holds the archive of that very
# folder (its README gives the sha256 checked), it is unpacked instead of built. A build cut off half way
# resumes from its build folder. Runs at the lowest priority: the Qt build takes most of an hour on two
# cores. Debian's source packages come from the machine's own configured sources.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

source tools/windows-cache.sh
jobs=${JOBS:-2}

qtbase_version=6.4.2+dfsg-10
qtsvg_version=6.4.2-2
qcustomplot_version=2.1.0+dfsg1-3.1
libzip_version=1.7.3-1
zlib_version=1:1.2.13.dfsg-1

# tablet events: Debian's free tarball drops the wintab headers. dynamicgl: it assumes OpenGL.
qtbase_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF
    -DFEATURE_network=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_icu=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_png=OFF
    -DFEATURE_tabletevent=OFF -DFEATURE_jpeg=OFF -DFEATURE_freetype=ON
)
libzip_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF
    -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
)

key_of() {
    local compiler
    compiler=$(x86_64-w64-mingw32-g++-posix -dumpversion 2>/dev/null || echo none)
    printf '%s\n' "$qtbase_version" "$qtsvg_version" "$qcustomplot_version" "$libzip_version" \
        "$zlib_version" "${qtbase_options[@]}" "${libzip_options[@]}" "$compiler" "recipe 1" |
        sha256sum | cut -c1-16
}

if [ "${1:-}" = "--print" ]; then
    command -v x86_64-w64-mingw32-g++-posix >/dev/null || exit 0
    prefix=$cache/windows-deps-$(key_of)
    [ -f "$prefix/done" ] && echo "$prefix"
    exit 0
fi

unpack_only=
[ "${1:-}" = "--unpack" ] && unpack_only=1
if [ -n "$unpack_only" ]; then
    command -v x86_64-w64-mingw32-g++-posix >/dev/null || bash tools/install-deps.sh g++-mingw-w64-x86-64-posix
else
    bash tools/install-deps.sh g++-mingw-w64-x86-64-posix ninja-build dpkg-dev qt6-base-dev-tools
fi
name=windows-deps-$(key_of)
prefix=$cache/$name
# Two clones asking at once unpack or build it once: the second waits for the first.
mkdir -p "$cache"
exec 9>"$prefix.lock"
flock 9
# Built, unless an earlier run had to go without Qt Svg; this one tries that again.
if [ -f "$prefix/done" ] && { [ -n "$unpack_only" ] || [ -f "$prefix/lib/cmake/Qt6Svg/Qt6SvgConfig.cmake" ]; }; then
    echo "Windows libraries already there: $prefix"
    exit 0
fi
if [ ! -f "$prefix/done" ] && unpack_shared "$name"; then
    echo "$prefix"
    exit 0
fi
if [ -n "$unpack_only" ]; then
    echo "build-windows-deps: no archive of $name in ../shared/windows-deps; bash tools/build-windows-deps.sh builds it" >&2
    exit 0
fi

work=$cache/$name.work
mkdir -p "$work/src" "$prefix"
use_machine_deb_src "$work"
started=$(date +%s)

# One cross toolchain for every library, finding only what is already in the prefix or in mingw's own.
cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "$prefix")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# Unpacks one source package at its pinned version; prints its folder, or nothing when the archive has
# no such source.
fetch() {
    local name=$1 version=$2 upstream dir
    upstream=${version#*:}
    upstream=${upstream%-*}
    dir=$work/src/$name-$upstream
    if [ ! -d "$dir" ]; then
        (cd "$work/src" && apt-get "${apt_options[@]}" source -qq "$name=$version" >/dev/null) || return 0
    fi
    echo "$dir"
}

step() { echo "== $* ($(($(date +%s) - started)) s)"; }
build() { nice -n 19 cmake --build "$1" -j"$jobs" && cmake --install "$1" >/dev/null; }

step zlib
src=$(fetch zlib "$zlib_version")
if [ ! -f "$prefix/include/zlib.h" ]; then
    # Its own static library only (the DLL and its import library are of no use here).
    cmake -S "$src" -B "$work/zlib" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    nice -n 19 cmake --build "$work/zlib" -j"$jobs" --target zlibstatic
    install -D -m644 "$work/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
    install -D -m644 -t "$prefix/include" "$src/zlib.h" "$work/zlib/zconf.h"
fi

step libzip
src=$(fetch libzip "$libzip_version")
if [ ! -f "$prefix/lib/libzip.a" ]; then
    cmake -S "$src" -B "$work/libzip" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="$prefix/include" "${libzip_options[@]}" >/dev/null
    build "$work/libzip"
fi

step qtbase
src=$(fetch qt6-base "$qtbase_version")
if [ ! -f "$prefix/lib/cmake/Qt6Widgets/Qt6WidgetsConfig.cmake" ]; then
    # With OpenGL off the Windows window still asks whether its GL is the software one.
    sed -i 's/^\(#if QT_CONFIG(dynamicgl)\)$/\1 \&\& QT_CONFIG(opengl)/' \
        "$src/src/plugins/platforms/windows/qwindowswindow.cpp"
    cmake -S "$src" -B "$work/qtbase" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "${qtbase_options[@]}" >/dev/null
    build "$work/qtbase"
fi

# Only SVG export needs Qt Svg: where the archive cannot give its source, the chart saves PNG and PDF and
# says so for SVG, and a later run adds it.
step qtsvg
src=$(fetch qt6-svg "$qtsvg_version")
if [ -z "$src" ]; then
    echo "build-windows-deps: no source of qt6-svg $qtsvg_version in the archive: building without SVG export" >&2
elif [ ! -f "$prefix/lib/cmake/Qt6Svg/Qt6SvgConfig.cmake" ]; then
    "$prefix/bin/qt-configure-module" "$src" -- -B "$work/qtsvg" -G Ninja >/dev/null 2>&1 ||
        cmake -S "$src" -B "$work/qtsvg" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
            -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF >/dev/null
    build "$work/qtsvg"
fi

step qcustomplot
src=$(fetch qcustomplot "$qcustomplot_version")
if [ ! -f "$prefix/lib/cmake/QCustomPlotQt6/QCustomPlotQt6Config.cmake" ]; then
    # Upstream ships only a qmake project: a small CMake one builds the same two files as a static library
    # and gives it the name and target the Linux build finds.
    mkdir -p "$work/qcustomplot-cmake"
    cat >"$work/qcustomplot-cmake/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(qcustomplot CXX)
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport)
set(CMAKE_AUTOMOC ON)
# Static, so neither QCUSTOMPLOT_COMPILE_LIBRARY nor QCUSTOMPLOT_USE_LIBRARY: no DLL import or export.
add_library(qcustomplot-qt6 STATIC "$src/qcustomplot.cpp" "$src/qcustomplot.h")
target_link_libraries(qcustomplot-qt6 PUBLIC Qt6::Widgets Qt6::PrintSupport)
target_include_directories(qcustomplot-qt6 INTERFACE \$<INSTALL_INTERFACE:include>)
install(TARGETS qcustomplot-qt6 EXPORT QCustomPlotQt6 ARCHIVE DESTINATION lib)
install(FILES "$src/qcustomplot.h" DESTINATION include)
install(EXPORT QCustomPlotQt6 NAMESPACE QCustomPlotQt6:: DESTINATION lib/cmake/QCustomPlotQt6
    FILE QCustomPlotQt6Targets.cmake)
file(WRITE "\${CMAKE_CURRENT_BINARY_DIR}/QCustomPlotQt6Config.cmake"
    "include(CMakeFindDependencyMacro)\nfind_dependency(Qt6 COMPONENTS Widgets PrintSupport)\n"
    "include(\\\${CMAKE_CURRENT_LIST_DIR}/QCustomPlotQt6Targets.cmake)\n"
    "if(NOT TARGET QCustomPlotQt6::QCustomPlotQt6)\n"
    "  add_library(QCustomPlotQt6::QCustomPlotQt6 INTERFACE IMPORTED)\n"
    "  target_link_libraries(QCustomPlotQt6::QCustomPlotQt6 INTERFACE QCustomPlotQt6::qcustomplot-qt6)\n"
    "endif()\n")
install(FILES "\${CMAKE_CURRENT_BINARY_DIR}/QCustomPlotQt6Config.cmake" DESTINATION lib/cmake/QCustomPlotQt6)
EOF
    cmake -S "$work/qcustomplot-cmake" -B "$work/qcustomplot" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    build "$work/qcustomplot"
fi

# The build folders are not needed once everything is installed; the sources are small, kept for reference.
rm -rf "$work/zlib" "$work/libzip" "$work/qtbase" "$work/qtsvg" "$work/qcustomplot"
touch "$prefix/done"
step "done: $prefix, $(du -sh "$prefix" | cut -f1)"
