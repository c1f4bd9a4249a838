// Comparing names without regard to case, as the search path, the game's
// .shader files and the command line all do. Only ASCII letters change:
// names are bytes, and the C locale's tolower leaves every other byte alone.
//
// Inline, so that a library without the rest of the system (the game's
// shader language, which links neither SDL nor PhysFS) can use them too.
#pragma once

#include <cctype>
#include <string>

// The text with A-Z turned into a-z.
inline std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether the text ends in `suffix`, compared without regard to case; the
// suffix is given in lower case (".bsp", ".pk3", ".shader").
inline bool endsWithLower(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && lower(text.substr(text.size() - suffix.size())) == suffix;
}
