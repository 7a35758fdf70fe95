#!/usr/bin/perl
# Reads `tmux capture-pane -p -e -N` and prints the lit (not black, not default) cells:
# "COUNT LEFT RIGHT TOP BOTTOM" (columns and rows from 0; -1 when none is lit).
use strict;
use warnings;
binmode STDIN, ':encoding(UTF-8)';
my ($count, $left, $right, $top, $bottom) = (0, -1, -1, -1, -1);
my $row = 0;
sub lit { my $c = shift; return defined $c && $c ne '0' && $c ne '0;0;0' && $c ne '16' }
while (my $line = <STDIN>) {
  chomp $line;
  my ($fg, $bg);  # undef: the default colour
  my $column = 0;
  for my $piece (split /(\e\[[0-9;]*m)/, $line) {
    if ($piece =~ /^\e\[([0-9;]*)m$/) {
      my @p = split /;/, $1;
      @p = (0) unless @p;
      while (@p) {
        my $code = shift @p;
        if ($code == 0) { ($fg, $bg) = (undef, undef) }
        elsif ($code == 38 || $code == 48) {
          my $kind = shift @p;
          my $value = $kind == 5 ? shift @p : join ';', splice(@p, 0, 3);
          if ($code == 38) { $fg = $value } else { $bg = $value }
        }
        elsif ($code == 39) { $fg = undef }
        elsif ($code == 49) { $bg = undef }
        elsif ($code >= 30 && $code <= 37) { $fg = $code - 30 }
        elsif ($code >= 40 && $code <= 47) { $bg = $code - 40 }
      }
      next;
    }
    for my $char (split //, $piece) {
      my $on = $char eq ' ' ? lit($bg) : $char eq "\x{2588}" ? lit($fg) : (lit($fg) || lit($bg));
      if ($on) {
        $count++;
        $left = $column if $left < 0 || $column < $left;
        $right = $column if $column > $right;
        $top = $row if $top < 0;
        $bottom = $row;
      }
      $column++;
    }
  }
  $row++;
}
print "$count $left $right $top $bottom\n";
