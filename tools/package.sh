#!/usr/bin/env bash
# Builds the Release configuration (installed under /usr) and writes the Debian package
# build/package/cloudcover_<version>_<arch>.deb with CPack. Installs what it needs with apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-dev: dpkg-shlibdeps works out the library dependencies; file: CPack strips only what is ELF.
bash tools/install-deps.sh dpkg-dev file

# Debian's own compiler and linker hardening, as a Debian build passes it.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

rm -f build/package/cloudcover_*.deb
cmake --preset package -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"
cmake --build --preset package
(cd build/package && cpack -G DEB)
ls build/package/cloudcover_*.deb
