#!/usr/bin/env bash
# Checks what an installation carries and what the Debian package ships. From the `ci` tree (the suite's
# own build, installed under /usr in a scratch root): the desktop entry (valid, and declaring the file
# types it opens), the AppStream file with the entry it launches, and both manual pages (no warnings).
# Then the package, built apart in Release with Debian's hardening: its file list, unpacked into a
# scratch root, and lintian (no errors; warnings are shown). Installs what it needs with apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh desktop-file-utils appstream lintian man-db groff-base

[ -f build/ci/CMakeCache.txt ] || cmake --preset ci >/dev/null
cmake --build --preset ci >/dev/null
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root/ci cmake --install build/ci --prefix /usr >/dev/null
status=0

echo "== desktop-file-validate"
entry="$root/ci/usr/share/applications/io.github.cloudcover.Cloudcover.desktop"
desktop-file-validate "$entry"
# "Open with" offers the program for the files it takes only when the entry declares their types.
if ! grep -qxF 'MimeType=text/csv;application/zip;' "$entry"; then
    echo "the desktop entry does not declare MimeType=text/csv;application/zip;"
    status=1
fi

echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$root/ci/usr/share/metainfo/io.github.cloudcover.Cloudcover.metainfo.xml"
# The metainfo file and the desktop entry it launches, checked together as installed.
appstreamcli validate-tree --no-net "$root/ci"

echo "== man --warnings"
for page in "$root"/ci/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$(basename "$page"):"
        echo "$warnings"
        status=1
    fi
done

bash tools/package.sh
deb=$(ls build/package/cloudcover_*.deb)
dpkg -x "$deb" "$root/deb"

echo "== file list"
(cd "$root/deb" && find . \( -type f -o -type l \) -printf '/%P\n' | sort) | tee "$root/files"
required=(
    /usr/bin/cloudcover
    /usr/bin/cloudcover-convert
    /usr/share/applications/io.github.cloudcover.Cloudcover.desktop
    /usr/share/icons/hicolor/scalable/apps/io.github.cloudcover.Cloudcover.svg
    /usr/share/metainfo/io.github.cloudcover.Cloudcover.metainfo.xml
    /usr/share/man/man1/cloudcover.1.gz
    /usr/share/man/man1/cloudcover-convert.1.gz
    /usr/share/bash-completion/completions/cloudcover-convert
    /usr/share/doc/cloudcover/copyright
    /usr/share/cloudcover/stations.csv
    /usr/share/doc/cloudcover/changelog.gz
    /usr/share/doc/cloudcover/README.md
    /usr/share/doc/cloudcover/docs/converter.md
    /usr/share/doc/cloudcover/docs/chart.png
)
for file in "${required[@]}"; do
    grep -qxF "$file" "$root/files" || { echo "missing from the package: $file"; status=1; }
done
# Everything lives under /usr/bin, /usr/share and /usr/lib (plug-ins); nothing under /usr/local or /etc.
if grep -vE '^/usr/(bin|share|lib)/' "$root/files"; then
    echo "files outside /usr/bin, /usr/share and /usr/lib"
    status=1
fi

dpkg-deb -f "$deb" Recommends | grep -qw bash-completion || { echo "the package does not recommend bash-completion"; status=1; }

echo "== lintian"
# Errors fail the check; warnings and notes are printed for the record.
lintian --fail-on error --display-level '>=info' "$deb" || status=1

[ "$status" -eq 0 ] && echo "package checks passed: $deb"
exit "$status"
