#!/usr/bin/env bash
# Packs the Windows build for users: build/package/cloudcover-<version>-win64-setup.exe, an installer made
# with NSIS (per user, no administrator rights, a Start-menu entry, "Open with" for .csv and .zip files and
# an uninstaller), and
# build/package/cloudcover-<version>-win64.zip with the same programs, README and LICENSE to unpack anywhere.
#
#   bash tools/package-windows.sh          # build what is missing (needs tools/build-windows-deps.sh first)
#   bash tools/package-windows.sh --check  # then install silently under Wine, check its "Open with"
#                                          # entries, run the installed converter, uninstall silently
#                                          # and check nothing is left, on the disk or in the registry
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash tools/install-deps.sh nsis g++-mingw-w64-x86-64-posix
if [ -z "$(bash tools/build-windows-deps.sh --print)" ]; then
    echo "package-windows: no Qt for Windows yet; run bash tools/build-windows-deps.sh first" >&2
    exit 1
fi
bin=build/windows
programs=("$bin/app/cloudcover.exe" "$bin/cli/cloudcover-convert.exe" "$bin/plot/cloudcover-plot.dll")
for file in "${programs[@]}"; do
    [ -f "$file" ] || { bash tools/build-windows.sh --no-test; break; }
done

version=$(sed -n 's/^project(cloudcover VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=cloudcover-$version-win64
out=$root/build/package
stage=$out/windows/$name
rm -rf "$out/windows" "$out/$name-setup.exe" "$out/$name.zip"
mkdir -p "$stage"
for file in "${programs[@]}"; do
    x86_64-w64-mingw32-strip -o "$stage/$(basename "$file")" "$file"
done
# Text files with Windows line ends, so that any editor there shows them as written. The user documents
# the README links to follow it in the same file, where no link can break.
for document in README.md docs/converter.md docs/window.md docs/input.md; do
    cat "$document"
    printf '\n'
done | sed 's/$/\r/' >"$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
# The table of stations the programs carry built in, for people to read, with the sources it names.
sed 's/$/\r/' share/stations.csv >"$stage/stations.csv"
cp app/cloudcover.ico "$out/windows/"

makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out/$name-setup.exe" share/windows/cloudcover.nsi
(cd "$out/windows" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
ls -l "$out/$name-setup.exe" "$out/$name.zip"

[ "${1:-}" = "--check" ] || exit 0

# A Wine of its own, without a display and without menu entries on this machine's desktop.
export WINEPREFIX=$root/build/windows-wine-install WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true

fail() {
    echo "package-windows: $*" >&2
    exit 1
}
appdata=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
target=$(winepath -u "$appdata\\Programs\\cloudcover")
menu=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')\\Microsoft\\Windows\\Start Menu\\Programs")
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\cloudcover'

# Every file and folder of the Windows drive but the temporary ones (the uninstaller runs from a copy there).
tree() { (cd "$WINEPREFIX/drive_c" && find . -path '*/Temp' -prune -o -print | sort); }
tree >"$WINEPREFIX/before.txt"
# The keys of this user's file types and programs that the installer writes to, which the uninstaller
# must leave as it found them.
classes() {
    local entry
    for entry in .csv .zip Applications Cloudcover.SolarExposure; do
        echo "[$entry]"
        # A key that is not there is a state too: reg says so with a failure.
        { wine reg query "HKCU\\Software\\Classes\\$entry" /s 2>/dev/null || true; } | tr -d '\r'
    done
}
classes >"$WINEPREFIX/classes-before.txt"

wine "$out/$name-setup.exe" /S
wineserver -w
for file in cloudcover.exe cloudcover-convert.exe cloudcover-plot.dll README.txt LICENSE.txt uninstall.exe; do
    [ -f "$target/$file" ] || fail "the installer left out $file"
done
[ -f "$menu/Cloudcover.lnk" ] || fail "the installer made no Start-menu entry"
wine reg query "$key" >/dev/null 2>&1 || fail "the installer registered no uninstaller"
# "Open with" for .csv and .zip, with the program's icon, and the default program of neither taken.
types='HKCU\Software\Classes'
default_of() { wine reg query "$1" /ve 2>/dev/null | tr -d '\r'; }
value_of() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r'; }
command="\"$appdata\\Programs\\cloudcover\\cloudcover.exe\" \"%1\""
for program in 'Applications\cloudcover.exe' 'Cloudcover.SolarExposure'; do
    default_of "$types\\$program\\shell\\open\\command" | grep -qiF "$command" ||
        fail "the installer registered no command '$command' for $program"
    default_of "$types\\$program\\DefaultIcon" | grep -qiF 'cloudcover.exe,0' ||
        fail "the installer registered no icon for $program"
done
for type in .csv .zip; do
    value_of "$types\\Applications\\cloudcover.exe\\SupportedTypes" "$type" | grep -qF "$type" ||
        fail "the program does not list $type among its types"
    value_of "$types\\$type\\OpenWithProgids" Cloudcover.SolarExposure | grep -qF Cloudcover.SolarExposure ||
        fail "the installer did not offer the program for $type files"
    if default_of "$types\\$type" | grep -qiF cloudcover; then
        fail "the installer made the program the default one for $type files"
    fi
done
echo "installed under Wine: offered under \"Open with\" for .csv and .zip"
installed=$(wine "$target/cloudcover-convert.exe" --version | tr -d '\r')
[ "$installed" = "cloudcover-convert $version" ] || fail "the installed converter says '$installed'"
echo "installed under Wine: $installed"

# The uninstaller copies itself away and returns at once; wineserver -w waits for it.
wine "$target/uninstall.exe" /S
wineserver -w
if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstaller left its registry key"; fi
classes >"$WINEPREFIX/classes-after.txt"
diff "$WINEPREFIX/classes-before.txt" "$WINEPREFIX/classes-after.txt" >&2 ||
    fail "the uninstaller left file types or programs behind, or took others away (above)"
tree >"$WINEPREFIX/after.txt"
diff "$WINEPREFIX/before.txt" "$WINEPREFIX/after.txt" >&2 || fail "the uninstaller left files behind (above)"
echo "uninstalled under Wine: nothing left behind"
