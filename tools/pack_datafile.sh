#!/usr/bin/env bash
# Packs the generated asset files into a datafile with Allegro's dat tool,
# in the order of the generator's objects.lst (one "TYPE NAME FILE" line
# per object; dat pads a type shorter than four characters with blanks, so
# "MOD" becomes the module type "MOD ").
#   pack_datafile.sh DAT_TOOL ASSET_DIR OUTPUT.dat
set -euo pipefail
dat_tool=$1 dir=$2 out=$3
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
work="$out.tmp"
rm -f "$work"
cd "$dir"
while read -r type name file; do
    [ -z "$type" ] && continue
    # -n0 keeps the order of insertion, -c0 stores uncompressed, -s1 drops
    # the grabber's DATE and ORIG properties; dat names the new object after
    # its file (ball.pcx -> BALL_PCX), so it is renamed in a second step.
    "$dat_tool" -n0 -bpp 8 -c0 -s1 -a -t "$type" "$work" "$file" > /dev/null
    grabbed=$(printf '%s' "$file" | tr 'a-z.' 'A-Z_')
    "$dat_tool" -n0 -c0 -s1 "$work" "$grabbed" NAME="$name" > /dev/null
done < objects.lst

# dat copies the palette's fourth, unused byte of every colour from
# uninitialised memory; zero it so that the same sources always give the
# same file.
perl -e '
    my $path = shift;
    open(my $f, "+<:raw", $path) or die "cannot open $path\n";
    local $/;
    my $d = <$f>;
    substr($d, 0, 8) eq "slh.ALL." or die "$path: not an uncompressed datafile\n";
    my $count = unpack("N", substr($d, 8, 4));
    my $p = 12;
    for (1 .. $count) {
        while (substr($d, $p, 4) eq "prop") {
            $p += 12 + unpack("N", substr($d, $p + 8, 4));
        }
        my $type = substr($d, $p, 4);
        my $size = unpack("N", substr($d, $p + 4, 4));
        $p += 12;
        if ($type eq "PAL ") {
            substr($d, $p + 4 * $_ + 3, 1) = "\0" for 0 .. 255;
        }
        $p += $size;
    }
    seek($f, 0, 0);
    print $f $d;
    close($f);
' "$work"
mv "$work" "$out"
