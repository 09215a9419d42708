#!/usr/bin/env bash
# cmake --install puts the program in bin/ and its man page in share/man/man1,
# and groff renders the installed page without a single warning.
# Usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2

prefix=$(mktemp -d /tmp/marrowgate-installXXXXXX)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

status=0
"$prefix/bin/marrowgate" >"$prefix/usage.txt" || status=$?
if [ "$status" -ne 1 ] || [ "$(head -n 1 "$prefix/usage.txt")" != "Marrowgate 0.0" ]; then
  echo "the installed marrowgate did not run as expected (exit status $status)" >&2
  exit 1
fi

page="$prefix/share/man/man1/marrowgate.1"
if ! command -v groff >/dev/null; then
  echo "groff is not installed (Debian package groff-base; scripts/test installs it)" >&2
  exit 1
fi
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warns about the man page:" >&2
  echo "$warnings" >&2
  exit 1
fi
rendered=$(groff -man -Tutf8 "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION "OUTPUT FILES" "THE CONTAINER" MESSAGES "EXIT STATUS"; do
  if ! grep -q "^$section\$" <<<"$(sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g' <<<"$rendered")"; then
    echo "the man page has no section $section" >&2
    exit 1
  fi
done
echo "installed bin/marrowgate and share/man/man1/marrowgate.1; groff: no warning"
