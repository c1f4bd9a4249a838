// Lines, words and numbers of the small text files a level compiler writes
// beside a level (portalfile, leakfile): one way to split and read them, so
// both agree on what a blank, a line end and a number are.
//
// Everything works on views into the caller's text, bounded by the line: a
// number never runs into the next line, nothing is copied or allocated, and
// every byte is looked at a bounded number of times.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

// Blanks inside a line; '\r' among them, so CRLF line ends read as LF.
inline bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

inline std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isLineBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isLineBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The text's lines, split at '\n', numbered from 1.
class TextLines {
public:
    explicit TextLines(std::string_view text) : rest_(text) {}

    bool next(std::string_view& line) {
        if (done_) return false;
        const size_t end = rest_.find('\n');
        line = rest_.substr(0, end);
        ++number_;
        if (end == std::string_view::npos)
            done_ = true;
        else
            rest_.remove_prefix(end + 1);
        return true;
    }

    // The next line with something other than blanks on it.
    bool nextFilled(std::string_view& line) {
        while (next(line))
            if (!trimBlanks(line).empty()) return true;
        return false;
    }

    int64_t number() const { return number_; }

private:
    std::string_view rest_;
    int64_t number_ = 0;
    bool done_ = false;
};

// The words of one line, between blanks; "(" and ")" are words of their own
// whatever touches them, so "(1 2 3)" and "( 1 2 3 )" read alike.
class LineWords {
public:
    explicit LineWords(std::string_view line) : rest_(line) {}

    bool next(std::string_view& word) {
        size_t at = 0;
        while (at < rest_.size() && isLineBlank(rest_[at])) ++at;
        if (at == rest_.size()) {
            rest_ = {};
            return false;
        }
        size_t end = at + 1;
        if (rest_[at] != '(' && rest_[at] != ')') {
            while (end < rest_.size() && !isLineBlank(rest_[end]) && rest_[end] != '(' && rest_[end] != ')') ++end;
        }
        word = rest_.substr(at, end - at);
        rest_.remove_prefix(end);
        return true;
    }

private:
    std::string_view rest_;
};

// A whole decimal integer, the word and nothing more.
inline bool wholeNumber(std::string_view word, int64_t& out) {
    const char* end = word.data() + word.size();
    const std::from_chars_result r = std::from_chars(word.data(), end, out);
    return !word.empty() && r.ec == std::errc() && r.ptr == end;
}

enum class Coordinate { Finite, NotFinite, NotANumber };

// A number as C's printf writes one ("-4.5", "1e+02", "nan", "inf"), the
// word and nothing more. from_chars, unlike strtof, stops at the word's end
// and ignores the locale. NaN, infinities and values beyond a float's range
// are numbers, but not finite ones.
inline Coordinate coordinate(std::string_view word, float& out) {
    const char* end = word.data() + word.size();
    const std::from_chars_result r = std::from_chars(word.data(), end, out);
    if (word.empty() || r.ptr != end) return Coordinate::NotANumber;
    if (r.ec == std::errc::result_out_of_range) return Coordinate::NotFinite;
    if (r.ec != std::errc()) return Coordinate::NotANumber;
    return std::isfinite(out) ? Coordinate::Finite : Coordinate::NotFinite;
}
