#!/usr/bin/env bash
# Installs the Debian packages that Zelbrik needs and are not there yet.
#   scripts/install-deps.sh          packages to build and play
#   scripts/install-deps.sh --test   the test tools as well
#   scripts/install-deps.sh --web    the browser build's tools as well
#   scripts/install-deps.sh --bench  the benchmark's tools (which the tests
#                                    also need: they run its smoke run)
set -euo pipefail

packages=(build-essential cmake pkg-config liballegro4-dev libaldmb1-dev libdumb1-dev libasound2-dev libx11-dev libxext-dev libxrender-dev
          libpng-dev libsdl2-dev libenet-dev libminiupnpc-dev libnatpmp-dev)
# The browser build: Debian's emscripten, Ninja for the libraries' builds,
# dpkg-dev for apt-get source, patch for the project's changes to them, and
# the browser its test drives, with npm for the test's driver unless the
# machine's Node brought its own.
web_tools=(emscripten ninja-build dpkg-dev patch chromium)
command -v npm >/dev/null 2>&1 || web_tools+=(npm)
# The network link between two namespaces (ip and ss, a vde2 hub and
# wirefilter, nftables' loss) of the network link test and net_latency.sh.
link_tools=(iproute2 vde2 nftables)
# The router lab: a router that maps ports (its STUN server, coturn, tells
# it its outside address), the clients that ask it, and conntrack to clear
# the routers' connection entries between cases. Their daemons are for the
# lab to start: installing starts none (see policy-rc.d below).
router_tools=(miniupnpd-nftables miniupnpc natpmpc coturn conntrack)
bench_tools=(xvfb xdotool imagemagick x11-utils procps stress-ng libxdamage-dev libxtst-dev "${link_tools[@]}"
             "${router_tools[@]}")
# setxkbmap (x11-xkb-utils) gives the keys test its French layout; ffmpeg (with
# ffprobe) makes and reads the videos of the video test.
case "${1:-}" in
--test) packages+=(googletest libgtest-dev alsa-utils clang libclang-rt-dev
                   desktop-file-utils appstream man-db dpkg-dev lintian valgrind openbox x11-xkb-utils ffmpeg
                   "${bench_tools[@]}" "${web_tools[@]}") ;;
--web) packages+=("${web_tools[@]}") ;;
--bench) packages+=("${bench_tools[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=()
elif command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
else
    echo "Zelbrik needs these packages; install them as root with:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
fi

# Another apt or dpkg run holding the lock is waited for (up to 10 minutes)
# rather than failing at once.
lock_wait=(-o DPkg::Lock::Timeout=600)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get "${lock_wait[@]}" update -qq
# Debian starts a daemon as its package is installed: a policy-rc.d of our
# own (when the machine has none) forbids it for the time of the install.
policy=/usr/sbin/policy-rc.d
own_policy=
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\n# zelbrik install-deps: no daemon starts while it installs\nexit 101\n' |
        "${sudo_cmd[@]}" tee "$policy" > /dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
    own_policy=yes
fi
status=0
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${lock_wait[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}" || status=$?
[ -z "$own_policy" ] || "${sudo_cmd[@]}" rm -f "$policy"
# ...nor at the next boot: the router lab starts its own.
for unit in coturn miniupnpd; do
    if [[ " ${missing[*]} " == *" ${unit}"* ]] && command -v systemctl > /dev/null; then
        "${sudo_cmd[@]}" systemctl disable --now "$unit" > /dev/null 2>&1 || true
    fi
done
exit "$status"
