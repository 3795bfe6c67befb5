#!/usr/bin/env bash
# The package on a machine that has never built Pelorus: in a fresh Debian 12 root with no
# development package, apt installs the .deb and pulls in what it needs; the program from it
# runs, a demonstration leaves its files, and apt removes the package without leaving a file of it.
#   clean-root.sh FOLDER VERSION WORKDIR    (FOLDER holds the one pelorus_*.deb)
# It needs root, debootstrap and Debian's package mirror (PELORUS_DEBIAN_MIRROR, or debootstrap's
# own). Where one of them is missing it says so and exits with 77, which CTest counts as skipped;
# a package that apt cannot install, or that runs or removes wrongly, fails.
set -euo pipefail
shopt -s nullglob
skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

debs=("$1"/pelorus_*.deb)
[[ ${#debs[@]} -eq 1 ]] || fail "not one pelorus_*.deb in $1: ${debs[*]}"
deb=$(realpath "${debs[0]}")
version="$2"
work=$(realpath -m "$3")
root="$work/root"

if [[ -z "${PELORUS_CLEAN_ROOT_NAMESPACE:-}" ]]; then
    [[ $(id -u) -eq 0 ]] || skip "a Debian root can only be made as root"
    command -v debootstrap >/dev/null || skip "debootstrap is not installed (scripts/install-deps.sh installs it)"
    # Every mount of the root lives in a mount namespace of its own, so none outlives the test,
    # however it ends, and removing the root never reaches into the machine's /proc or /dev.
    unshare --mount --propagation private true 2>/dev/null ||
        skip "this machine gives no private mount namespace (unshare --mount)"
    PELORUS_CLEAN_ROOT_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

mkdir -p "$work"
rm -rf --one-file-system "$root"
cleanup() {
    umount "$root/dev/pts" "$root/proc" 2>/dev/null || true
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "== a fresh Debian 12 root (debootstrap --variant=minbase bookworm)"
mirror=()
[[ -n "${PELORUS_DEBIAN_MIRROR:-}" ]] && mirror=("$PELORUS_DEBIAN_MIRROR")
if ! debootstrap --variant=minbase bookworm "$root" "${mirror[@]}" >"$work/debootstrap.log" 2>&1; then
    tail -n 5 "$work/debootstrap.log"
    skip "no Debian 12 root could be made; is Debian's package mirror reachable? (log: debootstrap.log)"
fi
mount -t proc proc "$root/proc"
# A terminal of its own keeps apt's log quiet; the machine's terminals stay out of the root.
mkdir -p "$root/dev/pts"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"

# Commands in the root see only its own files and a plain environment (the proxy passes).
in_root() {
    local env=(PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive)
    local v
    for v in http_proxy https_proxy no_proxy; do
        [[ -n "${!v:-}" ]] && env+=("$v=${!v}")
    done
    chroot "$root" /usr/bin/env -i "${env[@]}" "$@"
}
dev_packages() { in_root dpkg-query -W -f '${Package}\n' | grep -E -- '-dev(:|$)' || true; }

[[ -z "$(dev_packages)" ]] || fail "the fresh root already has development packages: $(dev_packages)"
cp "$deb" "$root/srv/"
name=$(basename "$deb")

echo "== apt-get install ./$name"
in_root apt-get update -q >"$work/apt-update.log" 2>&1 ||
    { tail -n 5 "$work/apt-update.log"; skip "apt-get update in the root failed: Debian's package mirror is not reachable"; }
# Fetching first tells a mirror that went away from dependencies that cannot be met.
if ! in_root sh -c "cd /srv && apt-get install -y -q --download-only ./$name" >"$work/apt-download.log" 2>&1; then
    cat "$work/apt-download.log"
    if grep -qE 'Failed to fetch|Temporary failure|Could not (connect|resolve)|Connection (failed|timed out)' \
        "$work/apt-download.log"; then
        skip "the dependencies could not be fetched from Debian's package mirror"
    fi
    fail "apt cannot install $name in a fresh Debian 12"
fi
in_root sh -c "cd /srv && apt-get install -y -q ./$name" >"$work/apt-install.log" 2>&1 ||
    { cat "$work/apt-install.log"; fail "apt-get install ./$name failed"; }
[[ "$(in_root dpkg-query -W -f '${db:Status-Status}' pelorus)" == installed ]] || fail "pelorus is not installed"
[[ -z "$(dev_packages)" ]] || fail "installing the package pulled in development packages: $(dev_packages)"
echo "installed, with $(grep -c '^Setting up ' "$work/apt-install.log" || true) packages set up"

echo "== pelorus --version, --help"
out=$(in_root pelorus --version) || fail "pelorus --version failed"
[[ "$out" == "Pelorus (PLR) v$version" ]] || fail "pelorus --version prints '$out', the package is $version"
help=$(in_root pelorus --help) || fail "pelorus --help failed"
[[ "$help" == "Usage: pelorus"* && "$help" == *--headless* ]] || fail "pelorus --help prints: $help"

echo "== two hours of the demonstration"
in_root timeout 600 pelorus --headless --demo --start 2025-01-01T00:00:00Z --speed max \
    --until 2025-01-01T02:00:00Z --root /tmp/x >"$work/demo.log" 2>&1 ||
    { cat "$work/demo.log"; fail "the demonstration run failed"; }
x="$root/tmp/x"
for f in data/2025.dat data/202501.dat data/20250101.dat data/Hourly.dat debug.csv Last_Spectrogram.jpg; do
    [[ -s "$x/$f" ]] || { cat "$work/demo.log"; fail "the demonstration left no $f"; }
done
# The finished hour 00 in the hourly file's CR LF lines (the run ends as hour 01 does, before
# the turn that would write it).
grep -qP '^2025-01-01\t00\t *[0-9]+\r$' "$x/data/Hourly.dat" ||
    fail "Hourly.dat has no line for hour 00: $(cat -A "$x/data/Hourly.dat")"
[[ "$(head -c 2 "$x/Last_Spectrogram.jpg" | od -An -tx1 | tr -d ' ')" == ffd8 ]] ||
    fail "Last_Spectrogram.jpg is not a JPEG file"
echo "$(tr -d '\r' <"$x/data/20250101.dat" | grep -c .) lines in the daily file"

echo "== apt-get remove pelorus"
in_root dpkg-query -L pelorus >"$work/files"
in_root apt-get remove -y -q pelorus >"$work/apt-remove.log" 2>&1 ||
    { cat "$work/apt-remove.log"; fail "apt-get remove pelorus failed"; }
state=$(in_root dpkg-query -W -f '${db:Status-Status}' pelorus 2>/dev/null || echo not-installed)
[[ "$state" == not-installed ]] || fail "after the removal pelorus is '$state', not gone"
left=()
while IFS= read -r path; do
    [[ -e "$root$path" || -L "$root$path" ]] || continue
    # A folder stays, as it should, while another package owns it or it holds others' files.
    if [[ -d "$root$path" && ! -L "$root$path" ]]; then
        [[ -n "$(ls -A "$root$path")" ]] && continue
        in_root dpkg-query -S "$path" >/dev/null 2>&1 && continue
    fi
    left+=("$path")
done <"$work/files"
[[ ${#left[@]} -eq 0 ]] || fail "the removal left files of the package: ${left[*]}"
echo "removed; none of its $(grep -c . "$work/files") paths is left"
echo "PASS: $name installs, runs and goes away cleanly in a fresh Debian 12"
