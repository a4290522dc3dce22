#!/usr/bin/env bash
# Builds the Debian package and checks what it ships: the desktop entry (valid, and declaring the file
# types it opens), the AppStream file, both
# manual pages (no warnings), lintian (no errors; warnings are shown), and the file list of the package
# unpacked into a scratch root. Installs what it needs with apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh desktop-file-utils appstream lintian man-db groff-base
bash tools/package.sh
deb=$(ls build/package/cloudcover_*.deb)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

echo "== file list"
(cd "$root" && find . \( -type f -o -type l \) -printf '/%P\n' | sort) | tee "$root.files"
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
    /usr/share/doc/cloudcover/changelog.gz
)
status=0
for file in "${required[@]}"; do
    grep -qxF "$file" "$root.files" || { echo "missing from the package: $file"; status=1; }
done
# Everything lives under /usr/bin, /usr/share and /usr/lib (plug-ins); nothing under /usr/local or /etc.
if grep -vE '^/usr/(bin|share|lib)/' "$root.files"; then
    echo "files outside /usr/bin, /usr/share and /usr/lib"
    status=1
fi
rm -f "$root.files"

echo "== desktop-file-validate"
entry="$root/usr/share/applications/io.github.cloudcover.Cloudcover.desktop"
desktop-file-validate "$entry"
# "Open with" offers the program for the files it takes only when the entry declares their types.
if ! grep -qxF 'MimeType=text/csv;application/zip;' "$entry"; then
    echo "the desktop entry does not declare MimeType=text/csv;application/zip;"
    status=1
fi

echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.cloudcover.Cloudcover.metainfo.xml"
# The metainfo file and the desktop entry it launches, checked together as installed.
appstreamcli validate-tree --no-net "$root"

echo "== man --warnings"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$(basename "$page"):"
        echo "$warnings"
        status=1
    fi
done

echo "== lintian"
# Errors fail the check; warnings and notes are printed for the record.
lintian --fail-on error --display-level '>=info' "$deb" || status=1

[ "$status" -eq 0 ] && echo "package checks passed: $deb"
exit "$status"
