#!/usr/bin/env bash
# cmake --install puts the programs in bin/ and their man pages in
# share/man/man1, and groff renders every installed page without a single
# warning.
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

if ! command -v groff >/dev/null; then
  echo "groff is not installed (Debian package groff-base; scripts/test installs it)" >&2
  exit 1
fi

# The toolkit's programs answer a wrong command line with their usage.
for program in marrowgate-extract marrowgate-info marrowgate-pack; do
  status=0
  "$prefix/bin/$program" --no-such-option 2>"$prefix/usage.txt" || status=$?
  if [ "$status" -eq 0 ] || ! grep -q "^usage: .*$program" "$prefix/usage.txt"; then
    echo "the installed $program did not run as expected (exit status $status)" >&2
    exit 1
  fi
done

check_page() {  # page section...
  local page="$prefix/share/man/man1/$1"
  shift
  if [ ! -f "$page" ]; then
    echo "$page is not installed" >&2
    exit 1
  fi
  local warnings
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "groff warns about $(basename "$page"):" >&2
    echo "$warnings" >&2
    exit 1
  fi
  local rendered
  rendered=$(groff -man -Tutf8 "$page" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g')
  for section in "$@"; do
    if ! grep -q "^$section\$" <<<"$rendered"; then
      echo "$(basename "$page") has no section $section" >&2
      exit 1
    fi
  done
}
check_page marrowgate.1 NAME SYNOPSIS DESCRIPTION "OUTPUT FILES" "THE CONTAINER" MESSAGES \
  "EXIT STATUS"
check_page marrowgate-extract.1 NAME SYNOPSIS DESCRIPTION OPTIONS "OUTPUT FILES" "EXIT STATUS" \
  EXAMPLES
check_page marrowgate-info.1 NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES
check_page marrowgate-pack.1 NAME SYNOPSIS DESCRIPTION OPTIONS DIAGNOSTICS "EXIT STATUS" NOTES
echo "installed bin/marrowgate, bin/marrowgate-extract, bin/marrowgate-info, bin/marrowgate-pack" \
  "and their man pages;" \
  "groff: no warning"
