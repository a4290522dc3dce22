# Shared by tools/build-windows-deps.sh and tools/build-windows-gtest.sh (sourced, with root set to the
# clone): the cache of libraries built for Windows, the archives that fill it without a build, and the
# machine's own package sources for Debian's source packages.

# The cache outside the clone; CLOUDCOVER_CACHE names another (for a try that must not touch the shared one).
cache=${CLOUDCOVER_CACHE:-/var/cache/cloudcover}
# The folder the archives of ../shared/windows-deps/ were made in; their text files name it.
built_in=/var/cache/cloudcover

# Unpacks ../shared/windows-deps/NAME.tar.xz into the cache as the folder NAME, if that archive is there
# and its sha256 is the one its README gives; returns 1 (the caller builds) otherwise. The caller holds
# the folder's lock. Unpacked beside the cache's folder and moved into place: a cut-off unpack is never
# taken for a finished one.
unpack_shared() {
    local name=$1 folder=$root/../shared/windows-deps
    local archive=$folder/$name.tar.xz expected actual work
    [ -f "$archive" ] && [ -f "$folder/README.md" ] || return 1
    expected=$(grep -F "\`$name.tar.xz\`" "$folder/README.md" | grep -oE '\b[0-9a-f]{64}\b' | head -n 1)
    actual=$(sha256sum "$archive" | cut -d' ' -f1)
    if [ -z "$expected" ] || [ "$expected" != "$actual" ]; then
        echo "windows-cache: $archive does not have the sha256 of its README; building instead" >&2
        return 1
    fi
    mkdir -p "$cache"
    work=$(mktemp -d "$cache/$name.unpack.XXXXXX")
    if ! tar -xJf "$archive" -C "$work" || [ ! -f "$work/$name/done" ]; then
        echo "windows-cache: $archive did not unpack into $name; building instead" >&2
        rm -rf "$work"
        return 1
    fi
    if [ "$cache" != "$built_in" ]; then
        grep -rlIF "$built_in/$name" "$work/$name" | while IFS= read -r file; do
            sed -i "s|$built_in/$name|$cache/$name|g" "$file"
        done
    fi
    rm -rf "${cache:?}/$name"
    mv "$work/$name" "$cache/$name"
    rmdir "$work"
    echo "windows-cache: unpacked $archive into $cache/$name" >&2
}

# Sets apt_options to an apt of the script's own that knows, beside nothing else, the source packages
# of the machine's own configured Debian sources (each deb entry as a deb-src one, with its keys), so
# that apt-get source works without a change to /etc/apt. Needs the folder to keep its lists in.
use_machine_deb_src() {
    local apt=$1/apt file
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache"
    : >"$apt/sources.list"
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] && sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$apt/sources.list"
    done
    : >"$apt/sources.list.d/machine.sources"
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] && awk 'BEGIN { RS = ""; ORS = "\n\n" }
            /(^|\n)Types:([^\n]* )?deb( |\n|$)/ { sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
            "$file" >>"$apt/sources.list.d/machine.sources"
    done
    apt_options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
    apt-get "${apt_options[@]}" update -qq ||
        echo "windows-cache: apt-get update of the source lists failed; apt-get source may find nothing" >&2
}
