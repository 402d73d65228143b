#!/usr/bin/env bash
# Builds the Debian packages from the release build (the programs, and the
# engine for other programs: libvarnok, libvarnok-dev, python3-varnok),
# checks them with lintian, unpacks them into a temporary folder and runs
# what they hold: varnok-cli, a C++ program built against the -dev
# package, and the Python module's tests against the unpacked module.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== Debian package =="
# Warnings are errors in the dev and asan builds only; GCC 12 at -O3 warns
# about its own string code. Only what the package holds is built here.
cmake --preset release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build --preset release --target varnok varnok-cli varnok_lib varnok_python
rm -rf build/release/packages
(cd build/release && cpack -G DEB >/dev/null)
debs=()
for name in varnok libvarnok2 libvarnok-dev python3-varnok; do
  deb=$(ls build/release/packages/${name}_*.deb)
  echo "$deb"
  dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
  debs+=("$deb")
done

# Errors fail the build; warnings and notes are shown. The programs are built
# with Debian's hardening flags (release preset), so no hardening tag may show.
# lintian takes a while on one core: it runs beside the checks below.
scratch=$(mktemp -d)
lintian -I --fail-on error --tag-display-limit 0 "${debs[@]}" >"$scratch/lintian.log" 2>&1 &
lintian=$!
trap 'kill "$lintian" 2>/dev/null || true; rm -rf "$scratch"' EXIT
check_lintian() {
  local status=0
  wait "$lintian" || status=$?
  cat "$scratch/lintian.log"
  [ "$status" -eq 0 ] || { echo "lintian found errors" >&2; exit 1; }
  if grep -q 'hardening' "$scratch/lintian.log"; then
    echo "the package's programs are not hardened" >&2
    exit 1
  fi
}

root=$scratch/unpacked
mkdir "$root"
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$root"
done
cli="$root/usr/bin/varnok-cli"
[ -x "$root/usr/bin/varnok" ] && [ -f "$root/usr/share/applications/varnok.desktop" ] &&
  [ -f "$root/usr/share/metainfo/lt.dravinel.varnok.metainfo.xml" ] &&
  [ -f "$root/usr/share/man/man1/varnok-cli.1.gz" ] &&
  [ -f "$root/usr/share/icons/hicolor/256x256/apps/varnok.png" ] ||
  { echo "package is missing a file" >&2; exit 1; }
# The online version's page, once test.sh's wasm build has made it.
if [ -f build/wasm/web/index.html ]; then
  cmp "$root/usr/share/varnok/web/index.html" build/wasm/web/index.html ||
    { echo "package is missing the online version's page" >&2; exit 1; }
fi
"$cli" --version
printf '\xe0\xd8uolas\n' >"$root/in.txt"
"$cli" convert --from cp1257 --to utf-8 "$root/in.txt" "$root/out.txt"
cmp "$root/out.txt" <(printf '\xc4\x85\xc5\xb2uolas\n')

# A program of someone else's, built against what libvarnok-dev installs.
consumer=$root/consumer
cmake -S tests/lib/consumer -B "$consumer" -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
cmake --build "$consumer" >/dev/null
(cd "$root" && LD_LIBRARY_PATH=$(dirname "$(find "$root/usr/lib" -name 'libvarnok.so.*' | head -1)") \
   "$consumer/consumer")

# The Python module as python3-varnok installs it, for the system's python3.
export PYTHONPATH=$root/usr/lib/python3/dist-packages PYTHONDONTWRITEBYTECODE=1
/usr/bin/python3 -c 'import sys, varnok; sys.exit(not varnok.__file__.startswith(sys.argv[1]))' "$root"
VARNOK_CLI=$cli /usr/bin/python3 -m pytest -q -p no:cacheprovider python/tests
check_lintian
echo "Debian packages: 3 passed, 0 failed"
