#!/usr/bin/env bash
# Downloads Debian packages that carry Lithuanian message catalogues the
# base system lacks and unpacks them (nothing is installed) into ROOT, for
# a fresh accuracy set:
#   bench/fetch-catalogues.sh /tmp/varnok-catalogues [PACKAGE...]
#   python3 bench/make-accuracy-set.py /tmp/varnok-fresh /tmp/varnok-catalogues
#   build/release/bench/varnok-accuracy /tmp/varnok-fresh/test
# Without PACKAGEs, a list of GNOME, GTK, Xfce and apt front ends; naming
# others gives a set of catalogues no earlier one held.
set -euo pipefail
root=${1:?usage: bench/fetch-catalogues.sh ROOT [PACKAGE...]}
shift
packages=(aptitude-common evince-common file-roller gedit-common gimp-data
          gnome-control-center-data gnome-terminal-data
          libgtk-3-common mousepad nautilus-data synaptic totem-common
          xfce4-panel xfce4-session xfce4-settings)
if [ "$#" -gt 0 ]; then
  packages=("$@")
fi
mkdir -p "$root"
work=$(mktemp -d "${TMPDIR:-/tmp}/varnok-debs.XXXXXX")
trap 'rm -rf "$work"' EXIT
# apt-get download writes into the current folder, as the _apt user when it can.
chmod 777 "$work"
(cd "$work" && apt-get download "${packages[@]}")
for deb in "$work"/*.deb; do
  dpkg-deb -x "$deb" "$root"
done
find "$root" -path '*/lt/LC_MESSAGES/*.mo' | wc -l | xargs echo "Lithuanian catalogues under $root:"
