/*
 * Folds case bytewise and tests suffixes on a lowered tail.
 */
#include "system/text.h"

#include <cctype>

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWithLower(const std::string& text, const std::string& suffix) {
    // The size check comes first, or the subtraction would wrap.
    return text.size() >= suffix.size() && lower(text.substr(text.size() - suffix.size())) == suffix;
}
