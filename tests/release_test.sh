#!/usr/bin/env bash
# Checks the packages scripts/release wrote: each .deb lists exactly its
# programs (the amd64 one the toolkit's too), their gzipped man pages, the
# copyright file, changelog.Debian.gz and its lintian overrides, and the zip
# the program, the README and the licence, and the page's zip the page and
# the licences; the program in each, run from the
# unpacked package (the arm64 one under qemu-aarch64-static, the Windows one
# under Wine), prints the banner and its usage; and SHA256SUMS lists each
# artifact and verifies. Usage: release_test.sh DIST_DIR
set -euo pipefail
dist=$(cd "$1" && pwd)
version=$(sed -n 's/^project(marrowgate VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")

work=$(mktemp -d /tmp/marrowgate-release-testXXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "release test: $*" >&2
  failures=$((failures + 1))
}

# runs_as_marrowgate NAME COMMAND...: the command must exit with 1 after the
# banner and the usage line.
runs_as_marrowgate() {
  local name=$1
  shift
  local output status=0
  output=$("$@" 2>&1) || status=$?
  if [ "$status" -ne 1 ] || [ "$(head -n 1 <<<"$output")" != "Marrowgate $version" ] ||
    ! grep -q '^usage: .* in.mediastream_s$' <<<"$output"; then
    fail "$name did not run as marrowgate (exit status $status): $output"
  fi
}

expected_arm64="./usr/bin/marrowgate
./usr/share/doc/marrowgate/changelog.Debian.gz
./usr/share/doc/marrowgate/copyright
./usr/share/lintian/overrides/marrowgate
./usr/share/man/man1/marrowgate.1.gz"
# The amd64 package also holds the toolkit.
expected_amd64="./usr/bin/marrowgate
./usr/bin/marrowgate-info
./usr/bin/marrowgate-pack
./usr/share/doc/marrowgate/changelog.Debian.gz
./usr/share/doc/marrowgate/copyright
./usr/share/lintian/overrides/marrowgate
./usr/share/man/man1/marrowgate-info.1.gz
./usr/share/man/man1/marrowgate-pack.1.gz
./usr/share/man/man1/marrowgate.1.gz"

for arch in amd64 arm64; do
  expected_name="expected_$arch"
  expected_deb=${!expected_name}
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
  binary="$work/$arch/usr/bin/marrowgate"
  file "$binary" | grep -q 'stripped' && ! file "$binary" | grep -q 'not stripped' ||
    fail "$deb holds an unstripped program"
  gzip -t "$work/$arch/usr/share/man/man1/marrowgate.1.gz" || fail "$deb: man page not gzipped"
done
runs_as_marrowgate "the amd64 package" "$work/amd64/usr/bin/marrowgate"
# The toolkit's programs run from the package and name their usage.
for tool in marrowgate-info marrowgate-pack; do
  usage=$("$work/amd64/usr/bin/$tool" 2>&1) || true
  grep -q "^usage: .*$tool" <<<"$usage" || fail "the amd64 package's $tool did not run: $usage"
done
depends=$(dpkg-deb -f "$dist/marrowgate_${version}_amd64.deb" Depends)
for library in libogg libvorbis libopus; do
  grep -q "$library" <<<"$depends" || fail "the amd64 package does not depend on $library: $depends"
done
runs_as_marrowgate "the arm64 package" qemu-aarch64-static "$work/arm64/usr/bin/marrowgate"

zip="$dist/marrowgate-$version-windows-x86_64.zip"
folder="marrowgate-$version-windows-x86_64"
if [ -f "$zip" ]; then
  (cd "$work" && cmake -E tar xf "$zip")
  files=$(cd "$work" && find "$folder" -type f | sort)
  [ "$files" = "$folder/LICENSE
$folder/README.md
$folder/marrowgate.exe" ] || fail "$zip holds: $files"
  # setarch -R: see the Windows tests in tests/CMakeLists.txt.
  runs_as_marrowgate "the Windows zip" setarch x86_64 -R wine "$work/$folder/marrowgate.exe"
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
$web_folder/LICENSE.fflate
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
