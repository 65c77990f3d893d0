# zelbrik-server in the lab of home routers of router_lab_lib.sh, each with
# one player behind it, without the router that maps ports: A and A2
# endpoint-independent, B symmetric, C endpoint-independent behind a
# filter for unsolicited datagrams. A table of router pairs gives the path
# a match by code must take between them, punched or relayed, or none when
# a player refused the relay; two players of the test's own (nat_peer) play
# each pair.
here=$(dirname "$0")
. "$here/../program/harness.sh"
. "$here/../program/netns_lib.sh"
. "$here/../program/router_lab_lib.sh"

PEER=${NAT_PEER:?NAT_PEER is not set}
make_router_lab A A2 B C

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
    row="$h hosts $g ($(kind_of "$h") to $(kind_of "$g"), relay $relay)"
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
