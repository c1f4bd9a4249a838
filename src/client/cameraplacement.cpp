#include "client/cameraplacement.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// One field: strtod must read all of it. Leading blanks, which strtod would
// skip, are refused, so that "1, 2" fails the same way as "1 ,2".
bool parseNumber(const std::string& field, float& value) {
    if (field.empty() || std::isspace(static_cast<unsigned char>(field[0]))) return false;
    char* end = nullptr;
    const double parsed = std::strtod(field.c_str(), &end);
    if (*end != '\0' || !std::isfinite(parsed) || std::fabs(parsed) > FLT_MAX) return false;
    value = static_cast<float>(parsed);
    return true;
}

// Three decimals keep a position to a thousandth of a unit and an angle to
// a thousandth of a degree, far below a pixel at any distance a level has.
std::string decimal(float value) {
    char text[64];  // FLT_MAX in %.3f is 43 characters
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

}  // namespace

bool parseCameraPlacement(const std::string& text, CameraPlacement& out) {
    float values[5];
    size_t count = 0;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        if (count == 5 || !parseNumber(text.substr(start, comma - start), values[count])) return false;
        ++count;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (count != 5) return false;
    out = CameraPlacement{values[0], values[1], values[2], values[3], values[4]};
    return true;
}

std::string formatCameraPlacement(const CameraPlacement& p) {
    return decimal(p.x) + "," + decimal(p.y) + "," + decimal(p.z) + "," + decimal(p.yaw) + "," + decimal(p.pitch);
}
