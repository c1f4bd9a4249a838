/*
 * Turns the text of a leak path into points, one line at a time, and words the result for the
 * user. Reading either reaches the end and marks the file valid or gives up through refused, and
 * both message functions look at that mark first.
 */
#include "bsp/leakfile.h"

#include "bsp/textlines.h"

namespace {

// Starts from a fresh LeakFile, so points and counts gathered before the refusal are dropped.
LeakFile refused(std::string problem) {
    LeakFile file;
    file.problem = std::move(problem);
    return file;
}

}  // namespace

LeakFile readLeakFile(std::string_view text) {
    if (text.size() > kMaxLeakFileBytes)
        return refused(std::to_string(text.size()) + " bytes, more than the " + std::to_string(kMaxLeakFileBytes) +
                       " a leak file may have");
    LeakFile file;
    TextLines lines(text);
    std::string_view line;
    while (lines.nextFilled(line)) {
        LineWords words(line);
        std::string_view word;
        float xyz[3] = {0.0f, 0.0f, 0.0f};
        bool finite = true;
        for (float& c : xyz) {
            // A missing word counts as not a number, so "1 2" is refused like "1 2 x".
            const Coordinate read = words.next(word) ? coordinate(word, c) : Coordinate::NotANumber;
            if (read == Coordinate::NotANumber)
                return refused("line " + std::to_string(lines.number()) + " is not a point (three numbers)");
            // Reading goes on after a non-finite coordinate, so a later bad word still refuses the
            // file.
            finite = finite && read == Coordinate::Finite;
        }
        if (words.next(word))
            return refused("line " + std::to_string(lines.number()) + " is not a point (three numbers)");
        // Tested before the cap, so a non-finite point counts under notFinite even when the list
        // is full.
        if (!finite)
            ++file.notFinite;
        else if (file.points.size() >= kMaxLeakFilePoints)
            ++file.pastBounds;
        else
            file.points.push_back(Vec3(xyz[0], xyz[1], xyz[2]));
    }
    // Counts kept points, not lines: three lines, two of them non-finite, leave 1 and are refused.
    if (file.points.size() < 2)
        return refused(std::to_string(file.points.size()) + " finite points, a path needs at least 2");
    file.valid = true;
    return file;
}

std::string leakFileSummary(const LeakFile& file) {
    if (!file.valid) return "Leak file not read: " + file.problem;
    return "Leak file: " + std::to_string(file.points.size()) + " points";
}

std::string leakFileDamage(const LeakFile& file) {
    if (!file.valid || (file.notFinite == 0 && file.pastBounds == 0)) return "";
    std::string text = "Leak file: ";
    if (file.notFinite > 0) text += std::to_string(file.notFinite) + " points with a coordinate that is not a finite number";
    if (file.notFinite > 0 && file.pastBounds > 0) text += " and ";
    if (file.pastBounds > 0)
        text += std::to_string(file.pastBounds) + " points past the reader's " + std::to_string(kMaxLeakFilePoints);
    return text + " left out";
}
