#!/usr/bin/env bash
# Installs the S3-compatible test server (npm package s3rver, pinned) into DEST_DIR.
set -euo pipefail
dest=${1:?usage: get-s3rver.sh DEST_DIR}
version=3.7.1
entry="$dest/node_modules/s3rver/bin/s3rver.js"
if [ -f "$entry" ] && grep -q "\"version\": \"$version\"" "$dest/node_modules/s3rver/package.json" 2>/dev/null; then
    echo "$entry"; exit 0
fi
mkdir -p "$dest"
( cd "$dest" && [ -f package.json ] || printf '{ "name": "halvet-test-s3", "private": true }\n' > "$dest/package.json" )
( cd "$dest" && npm install --no-audit --no-fund --loglevel=error "s3rver@$version" ) >&2
echo "$entry"
