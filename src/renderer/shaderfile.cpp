/*
 * Turns script text into one entry per named block in a single forward pass. The tokenizer strips
 * blanks and comments and marks the first token of each line; readShaderFile uses those marks and
 * the brace depth to tell directives from their arguments. One token is held in hand at a time and
 * carried from one entry to the next, so a malformed header costs only its own name. Problems are
 * noted along the way and never stop the reading.
 */
#include "renderer/shaderfile.h"

#include "system/text.h"

namespace {

struct Token {
    std::string text;
    // Keeps a brace inside quotes from being taken for a real one: the reader tests this before it
    // compares the text with "{" or "}".
    bool quoted = false;
    bool newLine = false;  // first token of its line
    size_t line = 1;
    bool truncated = false;
};

class Tokenizer {
public:
    // An empty file may come as a null pointer; pointer steps from null are
    // undefined, so it reads as an empty string instead.
    Tokenizer(const char* text, size_t size) : p_(text ? text : ""), end_(text ? text + size : p_) {}

    // False at the end of the text.
    bool next(Token& token) {
        // Newlines skipped before the token set this too, including those inside a block comment,
        // so a word after a comment of several lines still starts a directive.
        bool newLine = atStart_;
        atStart_ = false;
        for (;;) {
            while (p_ < end_ && isSpace(*p_)) {
                if (*p_ == '\n') {
                    ++line_;
                    newLine = true;
                }
                ++p_;
            }
            if (p_ + 1 < end_ && p_[0] == '/' && p_[1] == '/') {
                while (p_ < end_ && *p_ != '\n') ++p_;
                continue;
            }
            if (p_ + 1 < end_ && p_[0] == '/' && p_[1] == '*') {
                p_ += 2;
                while (p_ < end_ && !(p_ + 1 < end_ && p_[0] == '*' && p_[1] == '/')) {
                    if (*p_ == '\n') {
                        ++line_;
                        newLine = true;
                    }
                    ++p_;
                }
                // An unterminated comment swallows the rest of the text; stepping 2 past the end
                // would put p_ beyond end_.
                p_ = p_ < end_ ? p_ + 2 : end_;
                continue;
            }
            break;
        }
        if (p_ >= end_) return false;
        token = Token();
        token.newLine = newLine;
        token.line = line_;
        if (*p_ == '{' || *p_ == '}') {
            token.text.assign(1, *p_++);
            return true;
        }
        if (*p_ == '"') {
            token.quoted = true;
            ++p_;
            while (p_ < end_ && *p_ != '"' && *p_ != '\n') append(token, *p_++);
            // A string without its closing quote stops at the newline, which is left unread so
            // that the next call counts the line.
            if (p_ < end_ && *p_ == '"') ++p_;
            return true;
        }
        while (p_ < end_ && !isSpace(*p_) && *p_ != '{' && *p_ != '}') {
            // A comment may start right after a word: "a.tga//note" gives "a.tga". A single slash
            // stays in the word, as paths need. The first character can't trigger this, since
            // comments were skipped above, so each call moves forward.
            if (p_ + 1 < end_ && p_[0] == '/' && (p_[1] == '/' || p_[1] == '*')) break;
            append(token, *p_++);
        }
        return true;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
    // Bytes over the cap are dropped but still consumed, so the tail of a long token is not read
    // as another token.
    static void append(Token& token, char c) {
        if (token.text.size() < kMaxShaderToken)
            token.text.push_back(c);
        else
            token.truncated = true;
    }

    const char* p_;
    const char* end_;
    size_t line_ = 1;
    bool atStart_ = true;
};

// Empty text, as a quoted "" gives, counts as built in, so it never becomes an entry's image.
bool builtInImage(const std::string& image) { return image.empty() || image[0] == '$' || image[0] == '*'; }

// Junk can hold a problem every few bytes: only the first ones are kept.
void note(ShaderFile& file, const std::string& problem) {
    if (file.problems.size() < kMaxShaderProblems)
        file.problems.push_back(problem);
    else
        ++file.moreProblems;
}

std::string at(size_t line) { return " at line " + std::to_string(line); }

}  // namespace

ShaderFile readShaderFile(const char* text, size_t size) {
    ShaderFile file;
    Tokenizer tokens(text, size);
    Token token;
    bool have = tokens.next(token);
    // The directive being read, with its words on the same line.
    while (have) {
        if (token.truncated) note(file, "token longer than " + std::to_string(kMaxShaderToken) +
                                                     " bytes" + at(token.line));
        if (!token.quoted && token.text == "}") {
            note(file, "'}' without '{'" + at(token.line));
            have = tokens.next(token);
            continue;
        }
        ShaderFileEntry entry;
        size_t depth = 0;
        if (!token.quoted && token.text == "{") {
            note(file, "block without a name" + at(token.line));
        } else {
            entry.name = token.text;
            const size_t nameLine = token.line;
            have = tokens.next(token);
            // For "foo bar {", foo is noted and dropped, and bar, still in hand, is read as the
            // next name.
            if (!have || token.quoted || token.text != "{") {
                note(file, "no '{' after " + entry.name + at(nameLine));
                continue;  // the token in hand may start the next entry
            }
        }
        // In the body: depth 1 is the surface, depth 2 a stage.
        depth = 1;
        int stage = 0;
        const size_t openLine = token.line;
        std::string directive;
        int wordIndex = 0;
        have = tokens.next(token);
        while (have && depth > 0) {
            if (token.truncated) note(file, "token longer than " + std::to_string(kMaxShaderToken) +
                                                         " bytes" + at(token.line));
            if (!token.quoted && token.text == "{") {
                ++depth;
                // Only a step from depth 1 to 2 starts a stage; deeper braces don't count, and
                // returning from them to depth 2 doesn't either.
                if (depth == 2) ++stage;
                directive.clear();
            } else if (!token.quoted && token.text == "}") {
                --depth;
                directive.clear();
            } else if (token.newLine || directive.empty()) {
                directive = lower(token.text);
                wordIndex = 0;
                if (depth == 1 && directive == "skyparms") entry.sky = true;
                if (depth == 2 && stage == 1 && directive == "blendfunc") entry.transparent = true;
            } else {
                ++wordIndex;
                const std::string word = lower(token.text);
                if (depth == 1 && directive == "surfaceparm" && wordIndex == 1) {
                    if (word == "nodraw") entry.nodraw = true;
                    if (word == "trans") entry.transparent = true;
                    if (word == "sky") entry.sky = true;
                } else if (depth == 2 && entry.image.empty()) {
                    // animMap's first word is its frequency, its images follow.
                    const bool image = ((directive == "map" || directive == "clampmap") && wordIndex == 1) ||
                                       (directive == "animmap" && wordIndex == 2);
                    // The name keeps its original case; only the copies used for comparing are
                    // lowered.
                    if (image && !builtInImage(token.text)) entry.image = token.text;
                }
            }
            have = tokens.next(token);
        }
        // The text ended inside the block. The opening brace's line is reported, as the end of the
        // text would not show which block is meant.
        if (depth > 0)
            note(file, "'{'" + at(openLine) + " not closed" +
                                    (entry.name.empty() ? std::string() : " (" + entry.name + ")"));
        // An unclosed entry is kept with what was read so far. A block without a name is read
        // through to keep the braces in step, then dropped. Repeated names are all kept.
        if (!entry.name.empty()) file.entries.push_back(entry);
    }
    return file;
}
