// How the window scales the picture: --filter.
#pragma once

// sharp: whole-multiple nearest-neighbour, then one linear step to the exact size.
enum class Filter { Sharp, Nearest, Linear };
