#!/usr/bin/env bash
# Builds GoogleTest for 64-bit Windows with mingw-w64 from Debian's own sources (googletest), for the
# Windows build of the tests.
#
#   bash tools/build-windows-gtest.sh          # build once; prints the folder it installed into
#   bash tools/build-windows-gtest.sh --print  # only print that folder (empty if not built yet)
#
# The result goes to a cache outside the clone, in a folder named by a key over the sources' and the
# compiler's versions, so every clone on the machine shares one build and an upgrade of either builds it
# again. Where ../shared/windows-deps/ holds the archive of that very folder (its README gives the sha256
# checked), it is unpacked instead of built. Two clones asking at once build it once: the second waits
# for the first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source tools/windows-cache.sh

key_of() {
    printf '%s\n' "$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo none)" \
        "$(x86_64-w64-mingw32-g++-posix -dumpversion 2>/dev/null || echo none)" "Release" "recipe 1" |
        sha256sum | cut -c1-16
}

name=gtest-windows-$(key_of)
prefix=$cache/$name
if [ "${1:-}" = "--print" ]; then
    [ -f "$prefix/done" ] && echo "$prefix"
    exit 0
fi

bash tools/install-deps.sh g++-mingw-w64-x86-64-posix googletest
mkdir -p "$cache"
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/done" ] && ! unpack_shared "$name" >&2; then
    # Built and installed beside the final folder, then moved into place: a cut-off build is never taken
    # for a finished one.
    work=$(mktemp -d "$prefix.work.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    cmake -S /usr/src/googletest -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    cmake --build "$work/build" -j"${JOBS:-2}"
    DESTDIR=$work/install cmake --install "$work/build" >/dev/null
    rm -rf "$prefix"
    mv "$work/install$prefix" "$prefix"
    touch "$prefix/done"
fi
echo "$prefix"
