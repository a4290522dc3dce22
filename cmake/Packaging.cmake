# The Debian package, written by `cpack -G DEB` (see tools/package.sh, which configures the `package`
# preset: Release, installed under /usr).
set(CPACK_PACKAGE_NAME cloudcover)
set(CPACK_PACKAGE_VENDOR "The cloudcover developers")
set(CPACK_PACKAGE_CONTACT "The cloudcover developers <cloudcover@users.noreply.github.com>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/cloudcover/cloudcover")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn daily solar exposure into daily cloud cover fractions")
# Lines kept under 80 characters: dpkg shows them as they stand.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Cloudcover reads a daily solar exposure file in the comma-separated layout\n"
    "of the Australian Bureau of Meteorology, or the zip archive the Bureau hands\n"
    "out, and writes a daily cloud cover fraction file and a combined exposure\n"
    "and fraction file beside it.\n"
    "\n"
    "This package holds the desktop program cloudcover and the command-line\n"
    "converter cloudcover-convert for scripts and batches.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # cloudcover_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CPACK_PACKAGE_HOMEPAGE_URL})
# Library dependencies (Qt, libzip, the C++ runtime) worked out by dpkg-shlibdeps from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The converter's tab completion is loaded by bash-completion.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)

# Directories the package creates are 0755 whatever the builder's umask.
set(permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${permissions})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${permissions})

include(CPack)
