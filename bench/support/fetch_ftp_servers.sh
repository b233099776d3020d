#!/usr/bin/env bash
# Fetches the forking FTP servers the session-limits benchmark measures against (Debian's vsftpd, pure-ftpd and
# proftpd-core) and unpacks them into <folder>/root, without installing them: `apt-get download` of the three
# packages, and of each library package they depend on, directly or through another fetched library, that this
# machine does not have, then `dpkg -x`. Nothing is installed, configured or started; the benchmark runs the unpacked
# binaries itself.
#
# Usage: fetch_ftp_servers.sh <folder>. Idempotent: once every binary is there and finds every library it links,
# it does nothing. Prints the folder of the unpacked tree (<folder>/root) on its last line.
set -euo pipefail
folder="${1:?usage: fetch_ftp_servers.sh <folder>}"
mkdir -p "$folder"
folder="$(cd "$folder" && pwd)"
root="$folder/root"
debs="$folder/debs"
servers=(vsftpd pure-ftpd proftpd-core)
binaries=("$root/usr/sbin/vsftpd" "$root/usr/sbin/pure-ftpd" "$root/usr/sbin/proftpd")
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)"
export LD_LIBRARY_PATH="$root/usr/lib/$multiarch:$root/lib/$multiarch${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

# The libraries a binary links that the loader does not find.
missing() {
    ldd "$1" 2>/dev/null | awk '/not found/ { print $1 }'
}

ready() {
    for b in "${binaries[@]}"; do
        [ -x "$b" ] || return 1
        [ -z "$(missing "$b")" ] || return 1
    done
}

if ready; then
    echo "$root"
    exit 0
fi

mkdir -p "$debs" "$root"
# apt-get download as root leaves the file to the _apt user only when it may write the folder; root fetches it
# itself otherwise, with a warning, which this setting makes explicit instead.
fetch() {
    (cd "$debs" && apt-get -q -o APT::Sandbox::User=root download "$@")
}

# A package's direct dependencies (the first of each set of alternatives), without versions.
depends() {
    dpkg-deb -f "$1" Depends | tr ',' '\n' | sed -e 's/|.*//' -e 's/(.*)//' -e 's/:any//' -e 's/[[:space:]]//g' |
        grep -v '^$'
}

installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" = "install ok installed" ]
}

fetch "${servers[@]}"
for server in "${servers[@]}"; do
    for deb in "$debs/${server}"_*.deb; do
        dpkg -x "$deb" "$root"
    done
done
# Library packages only: the others (the init scripts' helpers, the wrapper's configuration) are not used. Each
# fetched library's own dependencies are followed in turn (proftpd's libmemcached11 needs libhashkit2).
pending=()
for server in "${servers[@]}"; do
    pending+=("$debs/${server}"_*.deb)
done
seen=" "
while [ "${#pending[@]}" -gt 0 ]; do
    needed=()
    for deb in "${pending[@]}"; do
        for p in $(depends "$deb"); do
            case "$p" in
            lib*)
                case "$seen" in *" $p "*) continue ;; esac
                seen+="$p "
                installed "$p" || needed+=("$p")
                ;;
            esac
        done
    done
    pending=()
    [ "${#needed[@]}" -gt 0 ] || break
    fetch "${needed[@]}"
    for p in "${needed[@]}"; do
        for deb in "$debs/${p}"_*.deb; do
            dpkg -x "$deb" "$root"
            pending+=("$deb")
        done
    done
done

if ! ready; then
    for b in "${binaries[@]}"; do
        [ -x "$b" ] || echo "missing: $b" >&2
        for lib in $(missing "$b" 2>/dev/null || true); do
            echo "$b: library not found: $lib" >&2
        done
    done
    exit 1
fi
echo "$root"
