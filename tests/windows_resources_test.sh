#!/usr/bin/env bash
# Checks that each Windows program carries its resources, read back from the
# .exe with MinGW's windres: version information naming the product, the
# program and VERSION, with a description and the MIT licence; and the
# application manifest, which runs it as its user, makes it aware of long
# paths and gives it UTF-8 as its ANSI code page.
# Usage: windows_resources_test.sh VERSION PROGRAM.exe...
set -euo pipefail
version=$1
shift
failures=0
for exe in "$@"; do
  name=$(basename "$exe")
  if ! resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc 2>&1); then
    echo "$exe: no resources: $resources" >&2
    failures=$((failures + 1))
    continue
  fi
  for expected in "VALUE \"ProductName\", \"Marrowgate\"" \
    "VALUE \"ProductVersion\", \"$version\"" "VALUE \"FileVersion\", \"$version\"" \
    "VALUE \"OriginalFilename\", \"$name\"" "VALUE \"InternalName\", \"${name%.exe}\"" \
    'VALUE "FileDescription", "[A-Z][^"]+"' 'VALUE "LegalCopyright", "Copyright [^"]+MIT License.' \
    '<requestedExecutionLevel level=""asInvoker""' '"">true</longPathAware>' \
    '"">UTF-8</activeCodePage>'; do
    grep -Eq -- "$expected" <<<"$resources" || {
      echo "$exe: its resources lack $expected" >&2
      failures=$((failures + 1))
    }
  done
done
if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "$# Windows programs carry their version information and manifest"
