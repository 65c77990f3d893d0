#!/usr/bin/env perl
# Writes the inputs of the datafile fuzzers: a small but complete datafile
# (every object of the game, each as small as it may be), small music
# modules, and the damaged files that the datafile check must refuse, each
# with the reason it must give. The committed tests/fuzz/ files are its
# output; run it again after changing it:
#   tests/fuzz/make_cases.pl build/zelbrik.dat tests/fuzz
# The real datafile gives the truncations that crashed the game's loader.
use strict;
use warnings;

my ($real, $out) = @ARGV;
die "usage: make_cases.pl REAL_ZELBRIK_DAT OUTPUT_DIR\n" unless defined $out;

# ------------------------------------------------------------ the format
# Big-endian throughout: "slh." (not packed), "ALL.", the object count,
# then each object: properties, type, two sizes, data.

sub prop { my ($id, $s) = @_; return "prop" . $id . pack("N", length $s) . $s; }

sub object
{
    my ($type, $name, $body) = @_;
    return prop("NAME", $name) . $type . pack("NN", length $body, length $body) . $body;
}

sub datafile { return "slh.ALL." . pack("N", scalar @_) . join("", @_); }

# A grey ramp: colour i is i / 4 in every component.
sub palette_body { return join("", map { pack("C4", $_ >> 2, $_ >> 2, $_ >> 2, 0) } 0 .. 255); }

sub bitmap_body
{
    my ($w, $h) = @_;
    return pack("nnn", 8, $w, $h) . join("", map { chr(1 + $_ % 255) } 0 .. $w * $h - 1);
}

# A mono font of one range, every glyph W x H with one column of ink.
sub glyph { my ($w, $h) = @_; return pack("nn", $w, $h) . ("\x80" . "\0" x (int(($w + 7) / 8) - 1)) x $h; }

sub font_body
{
    my ($start, $end, $w, $h) = @_;
    return pack("nn", 0, 1) . pack("CNN", 1, $start, $end) . join("", map { glyph($w, $h) } $start .. $end);
}

# 8-bit mono at 11025 Hz: a short saw.
sub sample_body
{
    my ($len) = @_;
    return pack("nnN", 8, 11025, $len) . join("", map { chr(($_ * 16) & 255) } 0 .. $len - 1);
}

# A four-channel module: one 32-byte instrument, one pattern whose first
# row plays it on every channel, the song one order long.
sub module_bytes
{
    my $m = "tiny" . "\0" x 16;
    $m .= "square" . "\0" x 16 . pack("nCCnn", 16, 0, 64, 0, 16);
    $m .= ("\0" x 22 . pack("nCCnn", 0, 0, 0, 0, 1)) x 30;
    $m .= pack("CC", 1, 127) . "\0" x 128 . "M.K.";
    my $cell = pack("CCCC", 0x01, 0xAC, 0x10, 0x00);   # sample 1, period 428
    $m .= $cell x 4 . "\0" x (63 * 16);
    $m .= join("", map { $_ < 16 ? "\x40" : "\xC0" } 0 .. 31);
    return $m;
}

# Puts effect E, parameter P in row R, channel C of the module's pattern.
sub module_effect
{
    my ($m, $r, $c, $e, $p) = @_;
    substr($m, 1084 + ($r * 4 + $c) * 4, 4) = pack("CCCC", 0, 0, $e, $p);
    return $m;
}

# A pattern loop (E61) with a filter command (E00) under it: it plays as an
# ordinary song, but DUMB's measuring run through the song at load never
# ends and takes gigabytes.
sub endless_module_bytes { return module_effect(module_effect(module_bytes(), 1, 1, 0x0E, 0x61), 2, 1, 0x0E, 0x00); }

# LZSS as Allegro unpacks it, with literals only: a flag byte of eight 1
# bits before every eight bytes.
sub lzss { my ($s) = @_; my $z = ""; $z .= "\xFF" . substr($s, 8 * $_, 8) for 0 .. int((length($s) - 1) / 8); return $z; }

sub packed_object
{
    my ($type, $name, $body, $claim) = @_;
    my $z = lzss($body);
    return prop("NAME", $name) . $type . pack("NN", length $z, -($claim // length $body) & 0xFFFFFFFF) . $z;
}

# The game's 39 objects in order, each as small as the game allows.
sub tiny_objects
{
    my @o = (object("PAL ", "GAME_PALETTE", palette_body()));
    push @o, object("BMP ", "B$_", bitmap_body(2, 2)) for 1 .. 5;
    push @o, object("FONT", "MENU_FONT", font_body(32, 126, 6, 10));
    push @o, object("BMP ", "CONTROLS", bitmap_body(320, 1));
    push @o, object("SAMP", "S$_", sample_body(64)) for 8 .. 9;
    push @o, object("BMP ", "B$_", bitmap_body(3, 2)) for 10 .. 12;
    push @o, object("SAMP", "S$_", sample_body(64)) for 13 .. 21;
    push @o, object("BMP ", "B$_", bitmap_body(4, 3)) for 22 .. 24;
    push @o, object("SAMP", "S25", sample_body(64));
    push @o, object("BMP ", "B$_", bitmap_body(5, 2)) for 26 .. 37;
    push @o, object("MOD ", "MUSIC", module_bytes());
    return @o;
}

sub write_file
{
    my ($path, $bytes) = @_;
    open(my $f, ">:raw", $path) or die "cannot write $path\n";
    print $f $bytes;
    close($f);
}

sub read_file
{
    my ($path) = @_;
    open(my $f, "<:raw", $path) or die "cannot read $path\n";
    local $/;
    return <$f>;
}

# ------------------------------------------------------------ seeds
# Datafiles the check passes, small enough for fast fuzzing: plain, with
# every object packed, packed as a whole, and with the endless song.

mkdir "$out/$_" for qw(seeds modules cases);
my @tiny = tiny_objects();
my $tiny = datafile(@tiny);
write_file("$out/seeds/tiny.dat", $tiny);
my @packed = (packed_object("PAL ", "GAME_PALETTE", palette_body()));
push @packed, packed_object("BMP ", "B1", bitmap_body(2, 2));
push @packed, @tiny[2 .. 38];
write_file("$out/seeds/tiny_packed_objects.dat", datafile(@packed));
write_file("$out/seeds/tiny_packed.dat", "slh!" . lzss(substr($tiny, 4)));
my @endless = @tiny;
$endless[38] = object("MOD ", "MUSIC", endless_module_bytes());
write_file("$out/seeds/endless_song.dat", datafile(@endless));
write_file("$out/modules/tiny.mod", module_bytes());
write_file("$out/modules/endless.mod", endless_module_bytes());

# ------------------------------------------------------------ damaged files
# Each must be refused with the reason given in cases/refused.txt. Most
# crash, hang or flood the game's loader as it was.

my @cases;

sub refused
{
    my ($name, $why, $bytes) = @_;
    write_file("$out/cases/$name.dat", $bytes);
    push @cases, "$name.dat\t$why";
}

# The tiny datafile with object N replaced.
sub with
{
    my ($n, $obj) = @_;
    my @o = @tiny;
    $o[$n] = $obj;
    return datafile(@o);
}

# Object N of the tiny datafile with its contents changed by EDIT (which
# gets them in $_), its sizes following.
sub edited
{
    my ($n, $edit) = @_;
    my @o = @tiny;
    my $head = 12 + unpack("N", substr($o[$n], 8, 4));   # the NAME property
    local $_ = substr($o[$n], $head + 12);
    $edit->();
    $o[$n] = substr($o[$n], 0, $head + 4) . pack("NN", length $_, length $_) . $_;
    return datafile(@o);
}

# Truncations of the real datafile: where the loader expects an object
# type (it calls an empty slot), and inside an object (its error path
# frees twice and hangs).
my $real_bytes = read_file($real);
refused("real_head_12", "object 0 is cut short", substr($real_bytes, 0, 12));
refused("real_head_1092", "object 1 is cut short", substr($real_bytes, 0, 1092));

# The whole file.
refused("count_40", "object 39 is cut short", "slh.ALL." . pack("N", 40) . join("", @tiny));
refused("text", "it is not a datafile", "Zelbrik datafile\n");
refused("bad_magic", "it is not a datafile", "slh.ALX." . pack("N", 0));
refused("header_cut", "it is cut short", "slh.ALL.");
refused("packed_cut", "object 0 is cut short", "slh!" . substr(lzss(substr($tiny, 4)), 0, 450));

# Object headers and properties.
refused("type_end_marker", "object 39 is of a kind the game does not read",
        datafile(@tiny, "\xFF\xFF\xFF\xFF" . pack("NN", 4, 4) . "data"));
refused("nested_datafile", "object 39 is of a kind the game does not read",
        datafile(@tiny, object("FILE", "SUB", pack("N", 0))));
refused("sizes_disagree", "object 5 has sizes that disagree",
        with(5, "BMP " . pack("NN", 10, 11) . bitmap_body(2, 2)));
refused("stored_size_negative", "object 5 is cut short",
        with(5, "BMP " . pack("NN", 0xFFFFFFF6, 10) . bitmap_body(2, 2)));
refused("property_cut", "object 3 is cut short",
        with(3, "propNAME" . pack("N", 0x7FFFFFFF) . "B3"));
refused("property_too_long", "object 3 has a property too long",
        with(3, prop("NAME", "x" x 5000) . "BMP " . pack("NN", 10, 10) . bitmap_body(2, 2)));
refused("packed_short", "object 1 does not unpack to its size",
        with(1, packed_object("BMP ", "B1", bitmap_body(2, 2), 200)));
# The loader carries on where unpacking stopped: packed bytes left over
# are read as the next object.
my $z = lzss(bitmap_body(2, 2)) . "\0" x 20;
refused("packed_left_over", "object 1 does not unpack to its size",
        with(1, prop("NAME", "B1") . "BMP " . pack("NN", length $z, -10 & 0xFFFFFFFF) . $z));
refused("packed_huge", "object 1 is too large",
        with(1, packed_object("BMP ", "B1", bitmap_body(2, 2), 0x7FFFFFFF)));

# The palette: short, or above 63 (both crash create_rgb_table).
refused("palette_short", "object 0 is cut short", edited(0, sub { $_ = substr($_, 0, 1020) }));
refused("palette_64", "object 0 is a palette with a colour above 63",
        edited(0, sub { substr($_, 4 * 200 + 1, 1) = chr(64) }));
refused("palette_long", "object 0 is longer than its contents", edited(0, sub { $_ .= "\0" x 4 }));

# Bitmaps.
refused("bitmap_16_bits", "object 1 is a bitmap of 16 bits, not 8",
        edited(1, sub { substr($_, 0, 2) = pack("n", 16) }));
refused("bitmap_empty", "object 2 is an empty bitmap", edited(2, sub { substr($_, 2, 2) = pack("n", 0) }));
refused("bitmap_huge", "object 7 is a bitmap larger than 384 x 240",
        edited(7, sub { substr($_, 2, 4) = pack("nn", 0x7FFF, 0x7FFF) }));
refused("bitmap_cut", "object 3 is cut short", edited(3, sub { chop }));
refused("bitmap_long", "object 4 is longer than its contents", edited(4, sub { $_ .= "x" }));

# The font: 0 ranges, bad glyph sizes and a negative range start crash at
# the first text; a range to 0x7FFFFFFF takes gigabytes; a glyph kind of
# 2 frees twice in the loader.
sub font_edit { my ($name, $why, $edit) = @_; refused($name, "object 6 $why", edited(6, $edit)); }
font_edit("font_no_ranges", "is a font with no characters", sub { $_ = pack("nn", 0, 0) });
font_edit("font_old_format", "is a font of an old format", sub { substr($_, 0, 2) = pack("n", 8) });
font_edit("font_kind_2", "is a font of an unknown kind", sub { substr($_, 4, 1) = chr(2) });
font_edit("font_range_to_7fffffff", "is a font with characters outside Unicode",
          sub { substr($_, 9, 4) = pack("N", 0x7FFFFFFF) });
font_edit("font_negative_start", "is a font with characters outside Unicode",
          sub { substr($_, 5, 4) = pack("N", 0xFFFFFFF0) });
font_edit("font_range_backwards", "is a font with ranges out of order",
          sub { $_ = font_body(65, 64, 6, 10) });
font_edit("font_ranges_overlap", "is a font with ranges out of order", sub {
    my $two = font_body(32, 80, 6, 10);
    $_ = pack("nn", 0, 2) . substr($two, 4) . substr(font_body(80, 126, 6, 10), 4);
});
# An "A" 0 pixels wide, with no data as that width says: textout crashes.
font_edit("font_glyph_0_wide", "is a font with a glyph of 0 x 10 pixels", sub {
    $_ = pack("nn", 0, 1) . pack("CNN", 1, 32, 126) . join("", map { $_ == 65 ? pack("nn", 0, 10) : glyph(6, 10) } 32 .. 126);
});
font_edit("font_glyph_65535_wide", "is a font with a glyph of 65535 x 10 pixels",
          sub { substr($_, 13, 2) = pack("n", 0xFFFF) });
font_edit("font_glyph_cut", "is cut short", sub { chop });
font_edit("font_too_many", "is a font of more than 4096 characters", sub { $_ = font_body(32, 32 + 4096, 1, 1) });

# Samples: a length of 0x7FFFFFFF takes 4 GB and 19 s to load.
sub sample_edit { my ($n, $name, $why, $edit) = @_; refused($name, "object $n $why", edited($n, $edit)); }
sample_edit(8, "sample_length_7fffffff", "is a sample longer than 10 seconds",
            sub { substr($_, 4, 4) = pack("N", 0x7FFFFFFF) });
sample_edit(9, "sample_12_bits", "is a sample of 12 bits", sub { substr($_, 0, 2) = pack("n", 12) });
sample_edit(13, "sample_0_hz", "is a sample at 0 Hz", sub { substr($_, 2, 2) = pack("n", 0) });
sample_edit(14, "sample_empty", "is an empty sample", sub { $_ = pack("nnN", 8, 11025, 0) });
sample_edit(15, "sample_cut", "is cut short", sub { chop });
sample_edit(16, "sample_stereo_cut", "is cut short", sub { substr($_, 0, 2) = pack("n", 0xFFF8) });

# The module: DUMB rejects one whose sample data is cut short (the
# loader's error path then hangs the game when sound is on), and reads
# out of bounds on a "FLT8" one.
sub module_edit { my ($name, $why, $edit) = @_; refused($name, "object 38 $why", edited(38, $edit)); }
module_edit("module_cut", "is cut short", sub { chop });
module_edit("module_header_cut", "is cut short", sub { $_ = substr($_, 0, 1000) });
module_edit("module_flt8", "is not a music module the game can play", sub { substr($_, 1080, 4) = "FLT8" });
module_edit("module_unknown_tag", "is not a music module the game can play", sub { substr($_, 1080, 4) = "ZB!!" });
module_edit("module_no_song", "is not a music module the game can play", sub { substr($_, 950, 1) = chr(0) });
module_edit("module_unused_pattern", "is cut short", sub { substr($_, 952 + 100, 1) = chr(9) });

open(my $index, ">", "$out/cases/refused.txt") or die "cannot write the index\n";
print $index "# file<TAB>why the datafile check refuses it\n";
print $index "$_\n" for @cases;
close($index);
