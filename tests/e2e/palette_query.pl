#!/usr/bin/perl
# Sets some palette entries of the terminal (if given), then asks it for all 256 and writes
# the replies to OUT, one "ENTRY COLOUR" a line ("- COLOUR" for a reply without the index).
# usage: palette_query.pl OUT [ENTRY=COLOUR]...
use strict;
use warnings;
use Time::HiRes qw(time);
my ($out, @set) = @ARGV;
open(my $tty, '+<', '/dev/tty') or die "no terminal: $!";
my $saved = `stty -g </dev/tty`;
chomp $saved;
system("stty raw -echo min 0 time 1 </dev/tty");
my $query = join('', map { my ($n, $colour) = split /=/; "\e]4;$n;$colour\e\\" } @set);
$query .= join('', map { "\e]4;$_;?\e\\" } 0 .. 255) . "\e[c";
syswrite($tty, $query);
my ($reply, $start) = ('', time);
while (time - $start < 3 && $reply !~ /\e\[\?[0-9;]*c/) {
  my $bytes;
  $reply .= $bytes if sysread($tty, $bytes, 65536);
}
system("stty $saved </dev/tty");
open(my $file, '>', "$out.part") or die;
while ($reply =~ /\e\]4;(?:(\d+);)?([^\a\e]*)(?:\a|\e\\)/g) { print $file (defined $1 ? $1 : '-'), " $2\n" }
close $file;
rename "$out.part", $out;
