/*
 * Turns the argument words into a CommandLine in one pass from left to right, stopping at the
 * first bad word with a one-line problem. Options with a value consume the following word and
 * check it before the pass goes on. The result then decides the path: Run carries on with the
 * parsed options, while the other results go with the problem text to reportCommandLine, which
 * prints and gives the exit status.
 */
#include "client/commandline.h"

#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <cstdint>

namespace {

// A whole decimal number of digits only, within [minimum, 2^31 - 1].
bool parseCount(const char* text, int32_t minimum, int32_t& value) {
    // The first character must be a digit because strtoll would skip blanks and take a sign: " 5"
    // and "+5" fail here, while "007" gives 7.
    if (text == nullptr || *text < '0' || *text > '9') return false;
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise refuse a
    // good number.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    // Checked while still 64 bits wide: 2147483648 is refused here instead of changing value in
    // the cast.
    if (parsed < minimum || parsed > INT32_MAX) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// A finite decimal number, as strtof reads it, and nothing after it.
bool parseSeconds(const char* text, float& value) {
    // On an empty string strtof converts nothing and leaves end at the terminator, which would
    // pass below as 0.
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    const float parsed = std::strtof(text, &end);
    // strtof reads "inf" and "nan" without an error, hence the isfinite test; "1.5s" fails because
    // end stops at the "s".
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

}  // namespace

const char* commandLineUsage() {
    return "usage: trv [LEVEL] [--game DIR]... [--spawn K] [--camera X,Y,Z,YAW,PITCH] [--watch] [--design-order] "
           "[--time T] [--multipass] [--view MODE] [--shot FILE.png [--frames N]] [--help] [--version]";
}

#ifndef TRV_VERSION
// Must be a string literal, since versionLine joins it to "trv " by literal concatenation.
#define TRV_VERSION "unknown"
#endif

const char* versionLine() { return "trv " TRV_VERSION; }

CommandLineResult parseCommandLine(int argc, const char* const* argv, CommandLine& out,
                                   std::string& problem) {
    // Starting from defaults keeps options of an earlier parse out; after an Error, the words
    // before the bad one remain stored.
    out = CommandLine();
    problem.clear();
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i] != nullptr ? argv[i] : "";
        // The options that take a value take the next word, whatever it is.
        const bool takesValue =
            word == "--game" || word == "--spawn" || word == "--shot" || word == "--frames" || word == "--time" ||
            word == "--camera" || word == "--view";
        // This check is what lets the branches below read argv[++i] unchecked, so a new option
        // with a value must join the list above too.
        if (takesValue && i + 1 >= argc) {
            problem = "missing value after " + word;
            return CommandLineResult::Error;
        }
        if (word == "--help" || word == "-h") {
            out.help = true;
        } else if (word == "--version") {
            out.version = true;
        } else if (word == "--watch") {
            out.watch = true;
        } else if (word == "--design-order") {
            out.designOrder = true;
        } else if (word == "--multipass") {
            out.multipass = true;
        } else if (word == "--time") {
            const char* value = argv[++i];
            if (!parseSeconds(value, out.time)) {
                problem = std::string("bad time '") + value + "' (seconds, a finite number)";
                return CommandLineResult::Error;
            }
            out.timeGiven = true;
        } else if (word == "--game") {
            const char* dir = argv[++i];
            if (*dir == '\0') {
                problem = "empty folder after --game";
                return CommandLineResult::Error;
            }
            // Folders add up over repeated options; for the other options with a value the last
            // one wins, so "--spawn 1 --spawn 2" starts at 2.
            out.games.push_back(dir);
        } else if (word == "--spawn") {
            const char* value = argv[++i];
            if (!parseCount(value, 0, out.spawn)) {
                problem = std::string("bad spawn point '") + value + "' (a number from 0)";
                return CommandLineResult::Error;
            }
            // Tells "--spawn 0" from no option at all, as both leave spawn at 0.
            out.spawnGiven = true;
        } else if (word == "--view") {
            const char* value = argv[++i];
            if (!parseViewMode(value, out.view)) {
                problem = std::string("bad view '") + value + "' (" + viewModeChoices() + ")";
                return CommandLineResult::Error;
            }
            out.viewGiven = true;
        } else if (word == "--camera") {
            const char* value = argv[++i];
            if (!parseCameraPlacement(value, out.camera)) {
                problem = std::string("bad --camera '") + value + "' (X,Y,Z,YAW,PITCH: five finite numbers)";
                return CommandLineResult::Error;
            }
            out.cameraGiven = true;
        } else if (word == "--shot") {
            const char* path = argv[++i];
            if (*path == '\0') {
                problem = "empty file name after --shot";
                return CommandLineResult::Error;
            }
            out.shotPath = path;
        } else if (word == "--frames") {
            const char* value = argv[++i];
            if (!parseCount(value, 1, out.shotFrames)) {
                problem = std::string("bad frame count '") + value + "' (a number from 1)";
                return CommandLineResult::Error;
            }
        } else if (word.size() > 1 && word[0] == '-') {
            // A lone "-" is too short to count as an option and ends up as the level name.
            problem = "unknown option " + word;
            return CommandLineResult::Error;
        } else if (word.empty()) {
            problem = "empty level name";
            return CommandLineResult::Error;
        } else if (!out.level.empty()) {
            // A non-empty level means one was already given, which holds because empty words are
            // refused above.
            problem = "more than one level: " + out.level + " and " + word;
            return CommandLineResult::Error;
        } else {
            out.level = word;
        }
    }
    // Reached only when every word was good, so "--help --bogus" is an Error; with both flags set,
    // help wins over version.
    if (out.help) return CommandLineResult::Help;
    return out.version ? CommandLineResult::Version : CommandLineResult::Run;
}

int reportCommandLine(CommandLineResult result, const std::string& problem, std::ostream& out,
                      std::ostream& err) {
    if (result == CommandLineResult::Help) {
        out << commandLineUsage() << std::endl;
        return 0;
    }
    if (result == CommandLineResult::Version) {
        out << versionLine() << std::endl;
        return 0;
    }
    // Run would also end up here and return 2, so call this only for the other results.
    err << "trv: " << problem << std::endl;
    err << commandLineUsage() << std::endl;
    return 2;
}
