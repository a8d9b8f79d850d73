# Sourced by the cross builds (platform/windows/build): fetches Debian source
# packages with an apt configuration of our own under the build folder, so
# the machine's own sources.list is never touched, and tells which versions
# are current so a kept sysroot is rebuilt only when one of them changed.

# The Debian release this machine runs, for the deb-src lines.
cross_codename() {
    . /etc/os-release
    echo "${VERSION_CODENAME:-bookworm}"
}

# cross_apt_setup DIR: writes DIR/sources.list and refreshes DIR's package
# lists. An apt-get update that fails (no network) keeps the lists it had.
cross_apt_setup() {
    CROSS_APT_DIR=$1
    local suite
    suite=$(cross_codename)
    mkdir -p "$CROSS_APT_DIR/lists/partial" "$CROSS_APT_DIR/cache/archives/partial"
    cat >"$CROSS_APT_DIR/sources.list" <<SOURCES
deb-src http://deb.debian.org/debian $suite main
deb-src http://deb.debian.org/debian $suite-updates main
deb-src http://deb.debian.org/debian-security $suite-security main
SOURCES
    CROSS_APT_OPTS=(-o "Dir::Etc::SourceList=$CROSS_APT_DIR/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
        -o "Dir::State::Lists=$CROSS_APT_DIR/lists" -o "Dir::Cache=$CROSS_APT_DIR/cache"
        -o "APT::Sandbox::User=root" -o "Acquire::Retries=3")
    apt-get "${CROSS_APT_OPTS[@]}" -qq update || echo "harmoa: apt-get update of the source lists failed; using the lists kept" >&2
}

# Versions of a source package that the lists offer, newest first.
cross_versions() {
    local v sorted=() i
    for v in $(apt-cache "${CROSS_APT_OPTS[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u); do
        i=${#sorted[@]}
        while [ "$i" -gt 0 ] && dpkg --compare-versions "$v" gt "${sorted[$((i - 1))]}"; do
            sorted[$i]=${sorted[$((i - 1))]}
            i=$((i - 1))
        done
        sorted[$i]=$v
    done
    printf '%s\n' "${sorted[@]}"
}

# cross_fetch PKG DIR: unpacks the newest version of source package PKG that
# the mirror can deliver (an index can name a security update the mirror does
# not hold yet) under DIR, once; prints "version unpacked-folder".
cross_fetch() {
    local pkg=$1 dir=$2 v
    mkdir -p "$dir"
    for v in $(cross_versions "$pkg"); do
        local stamp="$dir/.${pkg}_${v//:/_}"
        if [ -f "$stamp" ]; then
            echo "$v $(cat "$stamp")"
            return 0
        fi
        local work="$dir/.fetch-$pkg"
        rm -rf "$work"
        mkdir -p "$work"
        if (cd "$work" && apt-get "${CROSS_APT_OPTS[@]}" -qq source "$pkg=$v" >/dev/null 2>&1); then
            local unpacked
            unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)
            local dest="$dir/${pkg}-${v//:/_}"
            rm -rf "$dest"
            mv "$unpacked" "$dest"
            rm -rf "$work"
            echo "$dest" >"$stamp"
            echo "$v $dest"
            return 0
        fi
        echo "harmoa: $pkg $v could not be fetched, trying an older version" >&2
    done
    echo "harmoa: no version of the source package $pkg could be fetched" >&2
    return 1
}
