#!/usr/bin/env bash
# Checks a built pelorus .deb the way Debian and the software centres read it: its name and
# control fields, what it installs, that the program in it runs and gives the package's version,
# and that lintian, desktop-file-validate, appstreamcli and man with groff's warnings have
# nothing to say against it.
#   check-deb.sh FOLDER VERSION     (FOLDER holds the one pelorus_*.deb, as build-deb.sh leaves it)
set -euo pipefail
shopt -s nullglob
debs=("$1"/pelorus_*.deb)
[[ ${#debs[@]} -eq 1 ]] || { echo "FAIL: not one pelorus_*.deb in $1: ${debs[*]}" >&2; exit 1; }
deb="${debs[0]}"
version="$2"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for tool in dpkg-deb lintian desktop-file-validate appstreamcli man groff; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The name Debian's tools expect, from the one version.
arch=$(dpkg --print-architecture)
[[ "$(basename "$deb")" == "pelorus_${version}_${arch}.deb" ]] ||
    fail "the package is $(basename "$deb"), not pelorus_${version}_${arch}.deb"

field() { dpkg-deb --field "$deb" "$1"; }
[[ "$(field Package)" == pelorus ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "Version: $(field Version), not $version"
[[ "$(field Architecture)" == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ "$(field Section)" == hamradio ]] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is not 'Name <address>': $(field Maintainer)"
description=$(field Description)
[[ "$(wc -l <<<"$description")" -ge 3 && "$description" == *meteor* ]] ||
    fail "the description has no synopsis and long text: $description"
# The run-time dependencies are the libraries the program links, as dpkg-shlibdeps names them,
# never the packages it was built with.
depends=$(field Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6charts6 libqt6multimedia6 libqt6httpserver6 \
    libjpeg62-turbo libsndfile1 libsoxr0 libcurl4 libqt6keychain1; do
    [[ ", $depends," == *", $lib "* ]] || fail "Depends lacks $lib (with its version): $depends"
done
[[ "$depends" != *-dev* ]] || fail "Depends names a build package: $depends"

# What it installs, all of it under /usr.
dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/contents"
for f in /usr/bin/pelorus /usr/share/applications/pelorus.desktop /usr/share/man/man1/pelorus.1.gz \
    /usr/share/metainfo/org.pelorus.Pelorus.metainfo.xml /usr/lib/systemd/user/pelorus.service \
    /usr/share/doc/pelorus/copyright /usr/share/doc/pelorus/changelog.gz \
    /usr/share/icons/hicolor/{32x32,48x48,64x64,128x128,256x256}/apps/pelorus.png; do
    grep -qxF "$f" "$scratch/contents" || fail "not in the package: $f"
done
if grep -vE '^/usr(/|$)' "$scratch/contents" | grep -q .; then
    fail "installs outside /usr: $(grep -vE '^/usr(/|$)' "$scratch/contents" | tr '\n' ' ')"
fi

root="$scratch/root"
dpkg-deb --extract "$deb" "$root"
out=$("$root/usr/bin/pelorus" --version) || fail "the packaged program does not run"
[[ "$out" == "Pelorus (PLR) v$version" ]] || fail "--version prints '$out', the package is $version"
grep -qxF "ExecStart=/usr/bin/pelorus --headless" "$root/usr/lib/systemd/user/pelorus.service" ||
    fail "the user service does not start /usr/bin/pelorus --headless"

# The tools' own verdicts, printed whole so a failure says what they found.
if ! desktop-file-validate "$root/usr/share/applications/pelorus.desktop"; then
    fail "desktop-file-validate"
fi
metainfo="$root/usr/share/metainfo/org.pelorus.Pelorus.metainfo.xml"
if ! appstreamcli validate --no-net --no-color "$metainfo"; then
    fail "appstreamcli validate"
fi
# What the validator accepts without: the categories, a screenshot and this version's release.
/usr/bin/python3 - "$metainfo" "$version" <<'PY' || fail "the AppStream metadata lacks what a software centre shows"
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
missing = []
categories = {c.text for c in root.iter("category")}
for c in ("Science", "HamRadio"):
    if c not in categories:
        missing.append("category " + c)
if not [i for i in root.iter("image") if (i.text or "").startswith("https://")]:
    missing.append("a screenshot")
if sys.argv[2] not in [r.get("version") for r in root.iter("release")]:
    missing.append("the release " + sys.argv[2])
if root.findtext("description/p") is None or root.findtext("launchable") != "pelorus.desktop":
    missing.append("a description and the desktop file as launchable")
for m in missing:
    print("metainfo: no " + m, file=sys.stderr)
sys.exit(1 if missing else 0)
PY

# The manual page as lintian reads it: man with groff's warnings on, nothing on stderr.
man_err=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings=w -E UTF-8 -l -Tutf8 -Z \
    "$root/usr/share/man/man1/pelorus.1.gz" 2>&1 >"$scratch/man.out") || fail "man -l failed: $man_err"
[[ -z "$man_err" ]] || fail "man -l warns: $man_err"
zcat "$root/usr/share/man/man1/pelorus.1.gz" | groff -man -ww -z -Tutf8 2>"$scratch/groff.err" || fail "groff failed"
[[ ! -s "$scratch/groff.err" ]] || fail "groff -ww warns: $(cat "$scratch/groff.err")"
# It is written from the README's option table: every option the program knows is in both.
readme="$(dirname "$0")/../../README.md"
page=$(zcat "$root/usr/share/man/man1/pelorus.1.gz" | groff -man -Tascii -rLL=300n -P-cbou 2>/dev/null)
for opt in $("$root/usr/bin/pelorus" --help | grep -oE '^  --[a-z-]+'); do
    grep -qE -- "(^|[^a-z-])${opt}([^a-z-]|$)" <<<"$page" || fail "the manual page does not describe $opt"
    grep -qE -- "^\| \`${opt}( |\`)" "$readme" || fail "the README's option table lacks $opt"
done

# lintian: no error and no warning; its whole verdict is printed.
set +e
lint=$(lintian --fail-on error,warning --color never "$deb" 2>&1)
lint_status=$?
set -e
grep -v 'running with root privileges' <<<"$lint" || true
[[ $lint_status -eq 0 ]] || fail "lintian found errors or warnings"

if [[ $failures -gt 0 ]]; then
    echo "$failures check(s) of $(basename "$deb") failed" >&2
    exit 1
fi
echo "$(basename "$deb"): control fields, contents, desktop entry, AppStream, manual page and lintian are right"
