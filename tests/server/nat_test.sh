# zelbrik-server in a lab of home routers made in network namespaces: an
# "internet" bridge with documentation-range addresses and the server on
# it, and routers doing NAT with nftables, each with one player behind it:
# endpoint-independent (plain masquerade), symmetric (masquerade
# random,fully-random) and endpoint-independent behind a filter for
# unsolicited inbound datagrams. (Routers' address are documentation ones.) A table of router pairs gives the path a
# match by code must take between them, punched or relayed, or none when a
# player refused the relay; two players of the test's own (nat_peer) play
# each pair.
here=$(dirname "$0")
. "$here/../program/harness.sh"

[ "$(id -u)" = 0 ] || { echo "SKIP: needs root for network namespaces" >&2; exit 77; }
SERVER=${ZELBRIK_SERVER:?ZELBRIK_SERVER is not set}
PEER=${NAT_PEER:?NAT_PEER is not set}
P="zs$$-"
nsx() { local ns=$1; shift; ip netns exec "$P$ns" "$@"; }

remove_lab()
{
    local ns pid
    for ns in $(ip netns list | awk '{ print $1 }' | grep "^$P"); do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill "$pid" 2>/dev/null; done
        ip netns del "$ns"
    done
}
at_exit remove_lab

# home: name, kind, public address, LAN's third byte
HOMES="A eim 198.51.100.11 11
A2 eim 198.51.100.14 12
B sym 198.51.100.12 21
C filt 198.51.100.13 31"

# The "internet" routes between its links, one for each router and one for
# the server, so that it is a hop of its own: a datagram sent to live two
# hops dies there, past its own router and short of the other's.
ip netns add "${P}inet" || fail "cannot make network namespaces"
nsx inet ip link set lo up
nsx inet sysctl -qw net.ipv4.ip_forward=1
# link NAMESPACE ADDRESS: a link from the internet to NAMESPACE's wan0
link()
{
    ip link add wan0 netns "$P$1" type veth peer name "w-$1" netns "${P}inet"
    nsx inet ip addr add 198.51.100.1/32 dev "w-$1"
    nsx inet ip link set "w-$1" up
    nsx inet ip route add "$2/32" dev "w-$1"
    nsx "$1" ip addr add "$2/32" dev wan0
    nsx "$1" ip link set wan0 up
    nsx "$1" ip link set lo up
    nsx "$1" ip route add 198.51.100.1 dev wan0
    nsx "$1" ip route add default via 198.51.100.1 dev wan0
}
ip netns add "${P}srv"
link srv 198.51.100.10
while read -r h kind wan lan; do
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
    case $kind in
    sym) masq="masquerade random,fully-random" ;;
    *) masq=masquerade ;;
    esac
    nsx "r$h" nft -f - <<NFT || fail "nft could not set router $h's NAT"
table ip lab {
    chain postrouting { type nat hook postrouting priority srcnat; policy accept;
        oifname "wan0" $masq
    }
}
NFT
    if [ "$kind" = filt ]; then
        nsx "r$h" nft -f - <<NFT || fail "nft could not set router $h's filter"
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
    fi
done <<< "$HOMES"
lan_of() { awk -v h="$1" '$1 == h { print "192.168." $4 ".2" }' <<< "$HOMES"; }

nsx srv "$SERVER" --config /dev/null --address 198.51.100.10 --port 24690 \
    > "$HARNESS_TMP/server.out" 2> "$HARNESS_TMP/server.err" &
wait_until 20 "the server" grep -q "listening on port 24690" "$HARNESS_TMP/server.out"

# host, guest, the guest's relay setting, and the path each side must report
TABLE="A A2 yes punched
A C yes punched
C A yes punched
B C yes relayed
A B yes relayed
B C no failed"

n=0
while read -r h g relay want; do
    n=$((n + 1))
    row="$h hosts $g ($(awk -v h="$h" '$1 == h { print $2 }' <<< "$HOMES") to $(awk -v h="$g" '$1 == h { print $2 }' <<< "$HOMES"), relay $relay)"
    code_file="$HARNESS_TMP/code-$n"
    flag=
    [ "$relay" = no ] && flag=--no-relay
    nsx "p$h" "$PEER" host 198.51.100.10 24690 "$(lan_of "$h")" "$code_file" > "$HARNESS_TMP/host-$n" 2>&1 &
    host_pid=$!
    wait_until 20 "$h's code" test -s "$code_file"
    nsx "p$g" "$PEER" guest 198.51.100.10 24690 "$(lan_of "$g")" "$(cat "$code_file")" $flag \
        > "$HARNESS_TMP/guest-$n" 2>&1
    wait "$host_pid"
    for side in host guest; do
        got=$(sed -n 's/^path: //p' "$HARNESS_TMP/$side-$n")
        case $want in
        punched) [[ $got == punched* ]] || fail "$row: the $side's path was '$got', not punched" ;;
        relayed) [ "$got" = relayed ] || fail "$row: the $side's path was '$got', not relayed" ;;
        failed) [ "$side" = host ] && [[ $got == failed* ]] && continue
                [ "$got" = "failed (the relay was refused)" ] || fail "$row: the $side's path was '$got'" ;;
        esac
    done
    note "$row: $want ($(sed -n 's/^path: //p' "$HARNESS_TMP/guest-$n"))"
done <<< "$TABLE"
