// How many colours the terminal's terminfo entry says it has (the "colors" number).
#pragma once

#include <string>
#include <string_view>

// The "colors" number of a compiled terminfo entry (either magic: 16- or 32-bit numbers); -1
// when the entry is malformed or has none.
int TerminfoColours(std::string_view entry);

// The compiled entry for `term`, looked up as ncurses does ($TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo, /usr/share/terminfo; each by first letter and
// by its hex code); empty when none is found.
std::string ReadTerminfoEntry(const char* term);
