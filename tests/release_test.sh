#!/usr/bin/env bash
# Checks the packages scripts/release wrote: each .deb lists exactly the
# programs of packaging/programs, their gzipped man pages, the copyright file,
# changelog.Debian.gz and its lintian overrides, and the zip the programs,
# their man pages as text, the README, the Windows readme (CR LF, naming each
# program), the licence and the copyright; the copyright of the static builds
# names the licences of the libraries linked in, the amd64 one the project's
# alone; each program, run from the unpacked package (the arm64 ones under
# qemu-aarch64-static, the Windows ones under Wine, which carry their version
# information and manifest), prints its usage; the page's zip holds the page,
# whole, and the licences; and SHA256SUMS lists each artifact and verifies.
# Usage: release_test.sh DIST_DIR
set -euo pipefail
dist=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(marrowgate VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
# The extractor first, then the other programs.
mapfile -t programs < <(grep -v '^#' "$source/packaging/programs")

work=$(mktemp -d /tmp/marrowgate-release-testXXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "release test: $*" >&2
  failures=$((failures + 1))
}

# The programs run with nothing on standard input: a terminal there would
# give a Windows program under Wine a console of its own, where it waits for
# Enter before it ends.

# runs_as_marrowgate NAME COMMAND...: the command must exit with 1 after the
# banner and the usage line.
runs_as_marrowgate() {
  local name=$1
  shift
  local output status=0
  output=$("$@" 2>&1 </dev/null) || status=$?
  if [ "$status" -ne 1 ] || [ "$(head -n 1 <<<"$output")" != "Marrowgate $version" ] ||
    ! grep -q '^usage: .* in.mediastream_s$' <<<"$output"; then
    fail "$name did not run as marrowgate (exit status $status): $output"
  fi
}

# runs_as_toolkit NAME TOOL COMMAND...: the command, TOOL asked for its
# --help, must name its usage.
runs_as_toolkit() {
  local name=$1 tool=$2
  shift 2
  local usage
  usage=$("$@" --help 2>&1 </dev/null) || true
  grep -q "^usage: .*$tool" <<<"$usage" || fail "$name's $tool did not run: $usage"
}

# runs_all NAME FOLDER SUFFIX EMULATOR...: the programs in FOLDER run.
runs_all() {
  local name=$1 folder=$2 suffix=$3
  shift 3
  runs_as_marrowgate "$name" "$@" "$folder/marrowgate$suffix"
  local tool
  for tool in "${programs[@]:1}"; do
    runs_as_toolkit "$name" "$tool" "$@" "$folder/$tool$suffix"
  done
}

# copyright_names_libraries NAME FILE YES|NO: FILE names libogg's,
# libvorbis's and opus's licences (a static build), or none of them.
copyright_names_libraries() {
  local name=$1 file=$2 expected=$3 library
  for library in libogg libvorbis opus; do
    if grep -q "^License: BSD-3-clause-$library$" "$file"; then
      [ "$expected" = yes ] || fail "$name's copyright names $library, which it does not hold"
    else
      [ "$expected" = no ] || fail "$name's copyright lacks the licence of $library"
    fi
  done
  grep -q '^License: Expat$' "$file" || fail "$name's copyright lacks the project's licence"
}

# Both packages hold the same files.
expected_deb=$(
  printf '%s\n' ./usr/share/doc/marrowgate/changelog.Debian.gz \
    ./usr/share/doc/marrowgate/copyright ./usr/share/lintian/overrides/marrowgate
  for program in "${programs[@]}"; do
    printf '%s\n' "./usr/bin/$program" "./usr/share/man/man1/$program.1.gz"
  done
)
expected_deb=$(sort <<<"$expected_deb")

for arch in amd64 arm64; do
  deb="$dist/marrowgate_${version}_${arch}.deb"
  if [ ! -f "$deb" ]; then
    fail "no $deb"
    continue
  fi
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
  [ "$files" = "$expected_deb" ] || fail "$deb holds: $files"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "$deb is not version $version-1"
  dpkg-deb -x "$deb" "$work/$arch"
  for program in "${programs[@]}"; do
    binary="$work/$arch/usr/bin/$program"
    file "$binary" | grep -q 'stripped' && ! file "$binary" | grep -q 'not stripped' ||
      fail "$deb holds an unstripped $program"
    gzip -t "$work/$arch/usr/share/man/man1/$program.1.gz" || fail "$deb: man page not gzipped"
  done
done
copyright_names_libraries "the amd64 package" "$work/amd64/usr/share/doc/marrowgate/copyright" no
copyright_names_libraries "the arm64 package" "$work/arm64/usr/share/doc/marrowgate/copyright" yes
runs_all "the amd64 package" "$work/amd64/usr/bin" ""
runs_all "the arm64 package" "$work/arm64/usr/bin" "" qemu-aarch64-static
[ -z "$(dpkg-deb -f "$dist/marrowgate_${version}_arm64.deb" Depends)" ] ||
  fail "the static arm64 package depends on other packages"
depends=$(dpkg-deb -f "$dist/marrowgate_${version}_amd64.deb" Depends)
for library in libogg libvorbis libopus; do
  grep -q "$library" <<<"$depends" || fail "the amd64 package does not depend on $library: $depends"
done

zip="$dist/marrowgate-$version-windows-x86_64.zip"
folder="marrowgate-$version-windows-x86_64"
if [ -f "$zip" ]; then
  (cd "$work" && cmake -E tar xf "$zip")
  files=$(cd "$work" && find "$folder" -type f | sort)
  expected=$(
    printf "$folder/%s\n" COPYRIGHT.txt LICENSE README.md README-Windows.txt
    for program in "${programs[@]}"; do printf "$folder/%s\n" "$program.exe" "$program.txt"; done
  )
  [ "$files" = "$(sort <<<"$expected")" ] || fail "$zip holds: $files"
  copyright_names_libraries "the Windows zip" "$work/$folder/COPYRIGHT.txt" yes
  # The readme for Windows users: CR LF at the end of every line, and every
  # program named.
  readme="$work/$folder/README-Windows.txt"
  [ -s "$readme" ] && [ "$(grep -c $'\r$' "$readme")" = "$(wc -l <"$readme")" ] ||
    fail "$zip: README-Windows.txt does not end each line with CR LF"
  for program in "${programs[@]}"; do
    grep -q "$program\.exe" "$readme" || fail "$zip: README-Windows.txt does not name $program.exe"
  done
  exes=("${programs[@]/#/$work/$folder/}")
  bash "$source/tests/windows_resources_test.sh" "$version" "${exes[@]/%/.exe}" >/dev/null ||
    fail "$zip: the programs lack their version information or manifest"
  for program in "${programs[@]}"; do
    # The man page as text: its name line, and no formatting left over.
    grep -q "^       $program - " "$work/$folder/$program.txt" &&
      ! grep -q $'[\b\e]' "$work/$folder/$program.txt" ||
      fail "$zip: $program.txt is not the man page as plain text"
  done
  # setarch -R: see the Windows tests in tests/CMakeLists.txt.
  runs_all "the Windows zip" "$work/$folder" .exe setarch x86_64 -R wine
else
  fail "no $zip"
fi

# The page's zip: the page, self-contained, and the licences.
web_zip="$dist/marrowgate-$version-web.zip"
web_folder="marrowgate-$version-web"
if [ -f "$web_zip" ]; then
  (cd "$work" && cmake -E tar xf "$web_zip")
  files=$(cd "$work" && find "$web_folder" -type f | sort)
  [ "$files" = "$web_folder/LICENSE
$web_folder/index.html" ] || fail "$web_zip holds: $files"
  grep -q 'id="worker-source"' "$work/$web_folder/index.html" ||
    fail "$web_zip: index.html does not hold the worker"
  ! grep -Eiq '<(script|link|img)[^>]* (src|href)=' "$work/$web_folder/index.html" ||
    fail "$web_zip: index.html loads another file"
else
  fail "no $web_zip"
fi

# SHA256SUMS names each artifact once, and each verifies.
sums="$dist/SHA256SUMS"
if [ -f "$sums" ]; then
  listed=$(awk '{print $2}' "$sums" | LC_ALL=C sort | tr '\n' ' ')
  expected="marrowgate-$version-web.zip marrowgate-$version-windows-x86_64.zip"
  expected+=" marrowgate_${version}_amd64.deb marrowgate_${version}_arm64.deb "
  [ "$listed" = "$expected" ] || fail "SHA256SUMS lists: $listed"
  (cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not verify"
else
  fail "no $sums"
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "release packages for $version: contents as expected, each program runs"
