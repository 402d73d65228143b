#!/usr/bin/env bash
# Installs the Debian packages the build needs; a machine that has them pays
# only for the dpkg check.
set -euo pipefail

# python3-*, pybind11-dev: the Python module and its tests; python3-chardet:
# what bench/python-bench.py compares detection with.
# emscripten: the online version (the wasm preset); chromium, chromium-driver,
# python3-selenium: its browser tests.
# qt6-l10n-tools: lrelease and lupdate for the window's translations;
# qt6-translations-l10n: Qt's own Lithuanian texts for its dialogs.
packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-l10n-tools qt6-translations-l10n
          libcli11-dev libgtest-dev libgmock-dev
          libbenchmark-dev clang-format gettext xvfb xauth fonts-dejavu-core
          g++-mingw-w64-x86-64-posix googletest wine64 fonts-wine nsis xdotool x11-apps netpbm
          dpkg-dev fakeroot file lintian appstream
          python3-dev python3-pybind11 pybind11-dev python3-pytest python3-chardet
          emscripten chromium chromium-driver python3-selenium "$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
