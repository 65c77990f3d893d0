# Games found on the same network. Two namespaces made here are joined by
# a veth pair, one network with broadcast: two games host in the first,
# on two ports, and `--join` alone in the second lists both, each once,
# from the probe's broadcast. Down moves to the second game, Enter joins
# it, and the guest and that host reach the match, the other host still
# waiting. The discovery port answers a well-formed probe with an answer
# no larger than it, and nothing else. Escape on the list ends the run
# with status 0. Needs root for the namespaces (skipped where the machine
# cannot give them).
here=$(dirname "$0")
. "$here/harness.sh"
. "$here/screens_lib.sh"
. "$here/netns_lib.sh"

LAN_PORT=24679
[ "$(id -u)" = 0 ] || link_skip "needs root for network namespaces"
NS_H="zelbrik-lh-$$" NS_G="zelbrik-lg-$$"
ADDR_H=10.217.0.1 ADDR_G=10.217.0.2
remove_lan() { ip netns del "$NS_H" 2>/dev/null; ip netns del "$NS_G" 2>/dev/null; true; }
at_exit remove_lan
ip netns add "$NS_H" 2> /dev/null || link_skip "it cannot make network namespaces"
ip netns add "$NS_G" || fail "cannot make the guest's namespace"
ip link add zlan0 netns "$NS_H" type veth peer name zlan0 netns "$NS_G" ||
    link_skip "it cannot make veth pairs"
for side in "$NS_H $ADDR_H" "$NS_G $ADDR_G"; do
    set -- $side
    ip -n "$1" link set lo up
    ip -n "$1" addr add "$2/24" brd + dev zlan0
    ip -n "$1" link set zlan0 up
done

# Two hosts on one display in the host's namespace; the second's lines go
# to files of their own.
start_x
start_guest_x
make_workdir
start_game ip netns exec "$NS_H" "$ZELBRIK_BIN" --fullscreen --host
OTHER_DIR="$HARNESS_TMP/other-host"
mkdir -p "$OTHER_DIR"
( cd "$OTHER_DIR" && exec timeout -k 3 300 ip netns exec "$NS_H" stdbuf -oL "$ZELBRIK_BIN" --fullscreen \
    --host 24690 ) < /dev/null > "$HARNESS_TMP/other.out" 2> "$HARNESS_TMP/other.err" &
OTHER_PID=$!
stop_other() { kill "$OTHER_PID" 2>/dev/null; wait "$OTHER_PID" 2>/dev/null; true; }
at_exit stop_other
for port in 24680 24690; do
    wait_until 30 "the host on $port to listen" sh -c "ip netns exec '$NS_H' ss -Hlun 'sport = :$port' | grep -q ."
done
wait_until 30 "both hosts to answer on the discovery port" sh -c \
    "[ \$(ip netns exec '$NS_H' ss -Hlun 'sport = :$LAN_PORT' | wc -l) = 2 ]"

# lan_probe KIND...: from the guest's namespace, a probe of each kind to
# the network's broadcast address (short: 12 bytes too few; magic: the
# answer's magic; good), and a line for each answer within a few seconds:
# the probe's size, the answer's, then its port, waiting, version and
# name; or the probe's size and "none".
lan_probe()
{
    ip netns exec "$NS_G" perl -e '
        use IO::Socket::INET; use IO::Select;
        my $s = IO::Socket::INET->new(Proto => "udp", Broadcast => 1) or die "no socket\n";
        my $to = sockaddr_in(24679, inet_aton("10.217.0.255"));
        my %probe = (short => "ZLBKLAN?" . pack("N", 1) . ("\0" x 40),
                     magic => "ZLBKLAN!" . pack("N", 2) . ("\0" x 52),
                     good => "ZLBKLAN?" . pack("N", 3) . ("\0" x 52));
        for my $kind (@ARGV) {
            my $p = $probe{$kind};
            $s->send($p, 0, $to) or die "send: $!\n";
            my $sel = IO::Select->new($s);
            my ($answers, $deadline) = (0, time + 3);
            while ($answers < 2 && time < $deadline && $sel->can_read(1)) {
                $s->recv(my $a, 1500);
                my ($port, $w, $v, $n) = unpack("x12 n C Z15 Z32", $a);
                printf "%d %d %d %d %s %s\n", length $p, length $a, $port, $w, $v, $n;
                $answers++;
            }
            print length($p), " none\n" unless $answers;
        }
    ' "$@" || fail "the probe from outside failed"
}

# The discovery port from outside: a probe of the wrong size, or with the
# wrong magic, gets nothing; a good one gets both hosts' answers, each
# smaller than the probe, with the port, "waiting", the version and the
# machine's name.
name=$(hostname)
version=$("$ZELBRIK_BIN" --version | awk '{ print $3 }')
expect_eq "the answers to a short probe" "52 none" "$(lan_probe short)"
expect_eq "the answers to a probe with the answer's magic" "64 none" "$(lan_probe magic)"
expect_eq "the answers to a good probe" "64 62 24680 1 $version ${name:0:32}
64 62 24690 1 $version ${name:0:32}" "$(lan_probe good | sort)"

# The list: both games, each listed once, though the guest probes two
# broadcast addresses (the network's and the limited one) and the loopback.
GUEST_DIR="$HARNESS_TMP/guest"
start_guest "$GUEST_DIR" ip netns exec "$NS_G" "$ZELBRIK_BIN" --fullscreen --join
wait_until 30 "the guest to find both games" sh -c "[ \$(grep -c '^Found ' '$HARNESS_TMP/guest.out') -ge 2 ]"
found=$(grep '^Found ' "$HARNESS_TMP/guest.out")
note "$(tr '\n' ';' <<< "$found")"
expect_eq "the games found" "Found $name at $ADDR_H:24680
Found $name at $ADDR_H:24690" "$(sort <<< "$found")"
list=$(new_shot list)
# Two rows of two lines each, under the title, with a cursor on the first.
rows_shown() { on_guest screenshot "$list"; [ "$(count_other "$list" 0 60 320 40 "$BLACK")" -gt 400 ]; }
wait_until 30 "the guest's list with two rows" rows_shown

# Down to the game listed second (the rows keep the order they were first
# heard in), and Enter joins it: that host plays, the other still waits.
second_port=$(sed -n '2s/.*://p' <<< "$found")
chosen_err=$GAME_ERR waiting_err="$HARNESS_TMP/other.err"
[ "$second_port" = 24690 ] && chosen_err="$HARNESS_TMP/other.err" waiting_err=$GAME_ERR
on_guest xdotool keydown Down; sleep 0.1; on_guest xdotool keyup Down
moved() { on_guest screenshot "$list"; [ "$(count_other "$list" 0 70 16 10 "$BLACK")" = 0 ]; }
wait_until 30 "the cursor to leave the first row" moved
on_guest xdotool keydown Return; sleep 0.1; on_guest xdotool keyup Return
wait_until 60 "the guest's path to the host on $second_port" grep -q "^Path: direct with $ADDR_H:$second_port$" \
    "$HARNESS_TMP/guest.out"
wait_until 60 "the chosen host's delay line" grep -q "^Zelbrik: input delay" "$chosen_err"
play_shot="$HARNESS_TMP/play.ppm"
guest_playing() { on_guest screenshot "$play_shot"; match_shown "$play_shot"; }
wait_until 60 "the guest's match" guest_playing
! grep -q "input delay" "$waiting_err" || fail "the other host played too: $(cat "$waiting_err")"
game_running && kill -0 "$OTHER_PID" || fail "a host stopped"

# Now playing, the chosen host says so to a probe; the other still waits.
expect_eq "the answers while one host plays" "64 62 $second_port 0 $version ${name:0:32}" \
    "$(lan_probe good | grep " $second_port ")"
expect_eq "the answers while one host plays" 1 "$(lan_probe good | grep -c "^64 62 [0-9]* 1 ")"
stop_guest
stop_other
stop_game

# ------------------------------------------------------------ Escape

# With no game on the network, the list says it looks; Escape leaves with
# status 0.
start_game ip netns exec "$NS_G" "$ZELBRIK_BIN" --fullscreen --join
looking=$(new_shot looking)
shot_until 30 "the list looking" "$looking" sh -c "[ \"\$(convert \"\$0\" -crop 320x40+0+80 +repage -format '%[fx:maxima.r]' info:)\" = 1 ]"
press Escape
wait_game 30
expect_eq "the status after Escape on the list" 0 "$GAME_STATUS"
