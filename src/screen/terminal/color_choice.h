// How the terminal shows colours: --colors.
#pragma once

// auto is the terminal's own palette where it answers a query for it, else follows COLORTERM.
enum class ColorChoice { Auto, TrueColor, Palette256, Indexed };
