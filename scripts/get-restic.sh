#!/usr/bin/env bash
# Places restic 0.18 in DEST_DIR and prints its path. Beside it, restic.sha256 records the
# executable's SHA-256 as it was installed, in sha256sum's format ("<hex>  restic"); the about
# page's check compares the executable with it.
# Debian 12 ships restic 0.14, which is too old. The newer Debian release's package is fetched
# with apt's own client from the archive that this machine's apt sources already name, through
# a private sources file, index and cache: the system's apt configuration and state stay as
# they are, and no system lock is taken. The package is checked against the signed index.
set -euo pipefail
dest=${1:?usage: get-restic.sh DEST_DIR}
suite=${RESTIC_SUITE:-trixie}
want=${RESTIC_WANT:-0.18}

have_wanted() { [ -x "$dest/restic" ] && "$dest/restic" version 2>/dev/null | grep -q "^restic $want"; }
record_checksum() {
    ( cd "$dest" && sha256sum restic > restic.sha256.new && mv -f restic.sha256.new restic.sha256 )
}
if have_wanted; then
    # A restic placed before checksums were recorded gets its record now.
    [ -f "$dest/restic.sha256" ] || record_checksum
    echo "$dest/restic"
    exit 0
fi

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
archive=""
for f in /etc/apt/sources.list.d/*.sources; do
    [ -r "$f" ] || continue
    # deb822 stanzas: take the first URI of a stanza whose Suites name this release.
    archive=$(awk -v rel="$codename" 'BEGIN { RS = ""; FS = "\n" }
        { suites = ""; uri = ""
          for (i = 1; i <= NF; i++) {
            if ($i ~ /^Suites:/) suites = " " substr($i, 8) " "
            if ($i ~ /^URIs:/) { uri = $i; sub(/^URIs:[ \t]*/, "", uri); split(uri, parts, /[ \t]+/); uri = parts[1] }
          }
          gsub(/\t/, " ", suites)
          if (index(suites, " " rel " ") && uri != "") { print uri; exit } }' "$f")
    [ -n "$archive" ] && break
done
if [ -z "$archive" ] && [ -r /etc/apt/sources.list ]; then
    archive=$(awk -v rel="$codename" '$1 == "deb" { uri = ""; hit = 0
        for (i = 2; i <= NF; i++) { if (uri == "" && $i ~ /^[a-z+]+:\/\//) uri = $i; if ($i == rel) hit = 1 }
        if (hit && uri != "") { print uri; exit } }' /etc/apt/sources.list)
fi
[ -n "$archive" ] || { echo "get-restic: no Debian archive found in the apt sources" >&2; exit 1; }
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -r "$keyring" ] || { echo "get-restic: $keyring is missing (package debian-archive-keyring)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/halvet-get-restic.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/deb" "$work/root"
printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' "$archive" "$suite" "$keyring" > "$work/extra.sources"
printf '#clear APT::Update::Pre-Invoke;\n#clear APT::Update::Post-Invoke;\n#clear APT::Update::Post-Invoke-Success;\nAcquire::Languages "none";\n' > "$work/apt.conf"
apt_opts=(-q -c "$work/apt.conf"
    -o "Dir::Etc::sourcelist=$work/extra.sources" -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
    -o "APT::Get::List-Cleanup=0" -o "APT::Sandbox::User=root")

if ! apt-get "${apt_opts[@]}" update > "$work/update.log" 2>&1 || grep -q '^[WE]:' "$work/update.log"; then
    # An archive snapshot has an expired Valid-Until; try once more without that check.
    apt-get "${apt_opts[@]}" -o Acquire::Check-Valid-Until=false update > "$work/update.log" 2>&1 \
        || { cat "$work/update.log" >&2; exit 1; }
fi
( cd "$work/deb" && apt-get "${apt_opts[@]}" download "restic/$suite" ) >&2
dpkg-deb -x "$work"/deb/restic_*.deb "$work/root"
mkdir -p "$dest"
install -m 0755 "$work/root/usr/bin/restic" "$dest/restic.new"
mv -f "$dest/restic.new" "$dest/restic"
have_wanted || { echo "get-restic: got '$("$dest/restic" version)', wanted $want" >&2; exit 1; }
record_checksum
echo "$dest/restic"
