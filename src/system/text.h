// Comparing names without regard to case, as the search path, the game's
// .shader files and the command line all do. Only ASCII letters change:
// names are bytes, and the C locale's tolower leaves every other byte alone.
#pragma once

#include <string>

// The text with A-Z turned into a-z.
std::string lower(std::string text);

// Whether the text ends in `suffix`, compared without regard to case; the
// suffix is given in lower case (".bsp", ".pk3", ".shader").
bool endsWithLower(const std::string& text, const std::string& suffix);
