// What every part may say of the process (which signals end it, ending_signals.h; user text in
// messages, here).
// User text (values, option names, file names) in a message, written as a shell would read
// it back: a message stays one line and no control sequence reaches the terminal.
#pragma once

#include <string>

// text in single quotes ('a b', 'it'\''s'); with a control character, DEL, a C1 control or
// bytes that are not UTF-8, the whole of it in ANSI-C quotes instead ($'\e[31mRED', $'1\n2',
// $'\xff').
std::string Quoted(const std::string& text);

// text as it is when a shell would read it so (letters, digits, UTF-8 beyond ASCII and
// _@%+=:,./-), else Quoted(text).
std::string QuotedIfNeeded(const std::string& text);
