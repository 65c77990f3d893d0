# A lab of home routers in network namespaces, made by make_router_lab
# (as root) and removed at exit: an "internet" with documentation-range
# addresses, the real zelbrik-server on it at 198.51.100.10, and routers
# doing NAT with nftables, a player's namespace behind each ("nsx pA
# COMMAND" runs there). The homes, of which a test names those it needs
# (all when it names none):
#   A, A2  endpoint-independent (plain masquerade)
#   B      symmetric (masquerade random,fully-random)
#   C      endpoint-independent behind a filter for unsolicited datagrams
#   M      endpoint-independent, the only one running miniupnpd-nftables,
#          which maps ports by NAT-PMP and UPnP (198.51.100.15); with it
#          coturn runs beside the server (on its two addresses, for the
#          STUN test by which miniupnpd learns that its outside address
#          maps as it is)
# kind_of and lan_of HOME give a home's kind and its player's address,
# mappings counts the port mappings router M holds, and clear_routers
# forgets every router's connection entries (a case's are not the next's).
# Source after harness.sh and netns_lib.sh.

P="zr$$-"
nsx() { local ns=$1; shift; ip netns exec "$P$ns" "$@"; }

remove_lab()
{
    local ns pid
    for ns in $(ip netns list | awk '{ print $1 }' | grep "^$P"); do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null; done
        ip netns del "$ns"
    done
}

# home: name, kind, public address, LAN's third byte
HOMES="A eim 198.51.100.11 11
A2 eim 198.51.100.14 12
B sym 198.51.100.12 21
C filt 198.51.100.13 31
M upnp 198.51.100.15 41"
LAB_HOMES=$HOMES
kind_of() { awk -v h="$1" '$1 == h { print $2 }' <<< "$HOMES"; }
lan_of() { awk -v h="$1" '$1 == h { print "192.168." $4 ".2" }' <<< "$HOMES"; }

# link NAMESPACE ADDRESS...: a link from the internet to NAMESPACE's wan0
link()
{
    local ns=$1 a
    shift
    ip link add wan0 netns "$P$ns" type veth peer name "w-$ns" netns "${P}inet"
    nsx inet ip addr add 198.51.100.1/32 dev "w-$ns"
    nsx inet ip link set "w-$ns" up
    nsx "$ns" ip link set wan0 up
    nsx "$ns" ip link set lo up
    for a in "$@"; do
        nsx inet ip route add "$a/32" dev "w-$ns"
        nsx "$ns" ip addr add "$a/32" dev wan0
    done
    nsx "$ns" ip route add 198.51.100.1 dev wan0
    nsx "$ns" ip route add default via 198.51.100.1 dev wan0
}

# make_home NAME KIND PUBLIC_ADDRESS LAN_BYTE: router rNAME of that kind
# and the player's namespace pNAME behind it.
make_home()
{
    local h=$1 kind=$2 wan=$3 lan=$4 masq=masquerade
    ip netns add "${P}r$h"
    ip netns add "${P}p$h"
    link "r$h" "$wan"
    ip link add lan0 netns "${P}r$h" type veth peer name eth0 netns "${P}p$h"
    nsx "r$h" ip addr add "192.168.$lan.1/24" dev lan0
    nsx "r$h" ip link set lan0 up
    nsx "p$h" ip addr add "192.168.$lan.2/24" dev eth0
    nsx "p$h" ip link set eth0 up
    nsx "p$h" ip link set lo up
    nsx "p$h" ip route add default via "192.168.$lan.1"
    nsx "r$h" sysctl -qw net.ipv4.ip_forward=1
    [ "$kind" = sym ] && masq="masquerade random,fully-random"
    nsx "r$h" nft -f - <<NFT || fail "nft could not set router $h's NAT"
table ip lab {
    chain postrouting { type nat hook postrouting priority srcnat; policy accept;
        oifname "wan0" $masq
    }
}
NFT
    case $kind in
    filt) nsx "r$h" nft -f - <<NFT || fail "nft could not set router $h's filter"
table ip lab_filter {
    chain input { type filter hook input priority filter; policy accept;
        iifname "wan0" ct state established,related accept
        iifname "wan0" drop
    }
    chain forward { type filter hook forward priority filter; policy drop;
        ct state established,related accept
        iifname "lan0" oifname "wan0" accept
    }
}
NFT
        ;;
    upnp) start_miniupnpd "$h" "$lan" ;;
    esac
}

# start_miniupnpd NAME LAN_BYTE: miniupnpd on router rNAME, once coturn
# answers. Debian's init script sources a file it does not install, so the
# tables it fills are made here.
start_miniupnpd()
{
    nsx "r$1" nft -f - <<'NFT' || fail "nft could not make miniupnpd's tables"
table inet miniupnpd {
    chain forward { type filter hook forward priority filter; policy accept; jump miniupnpd; }
    chain miniupnpd { }
    chain prerouting { type nat hook prerouting priority dstnat; policy accept; jump prerouting_miniupnpd; }
    chain postrouting { type nat hook postrouting priority srcnat - 1; policy accept; jump postrouting_miniupnpd; }
    chain prerouting_miniupnpd { }
    chain postrouting_miniupnpd { }
}
NFT
    # Its outside address is a documentation one, which it refuses to map
    # unless a STUN test finds that it maps as it is.
    cat > "$HARNESS_TMP/miniupnpd.conf" <<CONF
ext_ifname=wan0
listening_ip=lan0
http_port=0
enable_natpmp=yes
enable_upnp=yes
secure_mode=yes
system_uptime=yes
uuid=3f1e0c2a-1b2c-4d5e-8f90-a1b2c3d4e5f7
ext_perform_stun=yes
ext_stun_host=198.51.100.10
ext_stun_port=3478
upnp_table_name=miniupnpd
upnp_nat_table_name=miniupnpd
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 192.168.$2.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
    stun_up() { nsx srv ss -Hlun | grep -q '198.51.100.20:3479'; }
    wait_until 20 "coturn" stun_up
    nsx "r$1" miniupnpd -d -f "$HARNESS_TMP/miniupnpd.conf" -P "$HARNESS_TMP/miniupnpd.pid" \
        < /dev/null > "$HARNESS_TMP/miniupnpd.log" 2>&1 &
    wait_until 30 "miniupnpd" grep -q "Listening for NAT-PMP" "$HARNESS_TMP/miniupnpd.log"
    grep -q "Port forwarding is now enabled" "$HARNESS_TMP/miniupnpd.log" ||
        fail "miniupnpd does not forward: $(cat "$HARNESS_TMP/miniupnpd.log")"
}

# make_router_lab [HOME...]: the lab with those homes of HOMES (all when
# none is named).
make_router_lab()
{
    [ "$(id -u)" = 0 ] || link_skip "needs root for network namespaces"
    local tools="nft conntrack" tool h kind wan lan
    if [ $# -gt 0 ]; then
        LAB_HOMES=$(awk -v want=" $* " 'index(want, " " $1 " ")' <<< "$HOMES")
        [ -n "$LAB_HOMES" ] && [ "$(grep -c '' <<< "$LAB_HOMES")" = $# ] || fail "not all of the homes $* are in the lab"
    fi
    grep -q ' upnp ' <<< "$LAB_HOMES" && tools+=" miniupnpd turnserver"
    for tool in $tools; do
        command -v "$tool" > /dev/null || fail "no $tool (scripts/install-deps.sh --test installs it)"
    done
    at_exit remove_lab
    # The internet routes between its links, one for each router and one
    # for the server, so that it is a hop of its own: a datagram sent to
    # live two hops (the game's short punch) dies there, past its own
    # router and short of the other's.
    ip netns add "${P}inet" 2> /dev/null || link_skip "it cannot make network namespaces"
    nsx inet ip link set lo up
    nsx inet sysctl -qw net.ipv4.ip_forward=1
    ip netns add "${P}srv"
    link srv 198.51.100.10 198.51.100.20

    # The servers start while the homes are made: the game's, and coturn
    # for miniupnpd's STUN test, which needs a second address and port to
    # answer from.
    nsx srv "${ZELBRIK_SERVER:?ZELBRIK_SERVER is not set}" --config /dev/null --address 198.51.100.10 \
        --port 24690 > "$HARNESS_TMP/server.out" 2> "$HARNESS_TMP/server.err" &
    if [[ $tools == *turnserver* ]]; then
        nsx srv turnserver -n --listening-ip=198.51.100.10 --listening-ip=198.51.100.20 --listening-port=3478 \
            --no-tls --no-dtls --no-cli --no-auth --log-file=stdout --simple-log --no-software-attribute \
            --pidfile="$HARNESS_TMP/turnserver.pid" < /dev/null > "$HARNESS_TMP/turnserver.log" 2>&1 &
    fi
    while read -r h kind wan lan; do make_home "$h" "$kind" "$wan" "$lan"; done <<< "$LAB_HOMES"
    wait_until 20 "the server" grep -q "listening on port 24690" "$HARNESS_TMP/server.out"
}

mappings() { nsx rM nft list chain inet miniupnpd prerouting_miniupnpd | grep -c dnat; }

clear_routers()
{
    local r
    for r in $(awk '{ print $1 }' <<< "$LAB_HOMES"); do nsx "r$r" conntrack -F 2> /dev/null || true; done
}
