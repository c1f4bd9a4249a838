#include "renderer/shaderplacement.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace {

constexpr size_t kMaxSourceBytes = size_t(1) << 20;

struct Lexed {
    std::vector<std::string_view> code;
    // The tokens after the '#' of each directive line, one list per line.
    std::vector<std::vector<std::string_view>> directives;
};

bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The source as a view, unless it is null or longer than the cap. Stops at
// the NUL: nothing past it is read.
bool boundedSource(const char* source, std::string_view& out) {
    if (!source) return false;
    size_t n = 0;
    while (source[n] != '\0') {
        if (++n > kMaxSourceBytes) return false;
    }
    out = std::string_view(source, n);
    return true;
}

// Bytes every driver reads alike. A backslash may splice lines (also at the
// end of a // comment, pulling the next line into it), "??/" is a backslash
// to a reader that knows trigraphs, and some preprocessors end a line at a
// lone carriage return where others do not.
bool plainBytes(std::string_view s) {
    if (s.find('\\') != std::string_view::npos || s.find("?" "?/") != std::string_view::npos) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n')) return false;
    }
    return true;
}

// Length of the token at s[i] (not blank, not a comment, not '#'); 0 for a
// number with characters no GLSL number has, which some lexers would split
// into a number and an identifier.
size_t tokenLength(std::string_view s, size_t i) {
    const size_t n = s.size();
    if (isIdentStart(s[i])) {
        size_t j = i + 1;
        while (j < n && isIdentChar(s[j])) ++j;
        return j - i;
    }
    if (isDigit(s[i]) || (s[i] == '.' && i + 1 < n && isDigit(s[i + 1]))) {
        size_t j = i;
        while (j < n && (isIdentChar(s[j]) || s[j] == '.')) ++j;
        for (size_t k = i; k < j; ++k) {
            if (std::string_view("0123456789.abcdefABCDEFxXuUlL").find(s[k]) == std::string_view::npos) return 0;
        }
        return j - i;
    }
    // Punctuation one character at a time: the forms matched never hold an
    // operator longer than one character, and "==" read as "=" "=" still
    // fails to match "= ftransform".
    return 1;
}

// Comments out, directive lines apart, the rest as tokens. False for text a
// driver might read differently: a '#' that is not the first token of its
// line ("##" pasting among them), a block comment that runs over the end
// of a directive line (some preprocessors take the rest of a #pragma line
// whole, comment start included), and an unterminated block comment.
bool lex(std::string_view s, Lexed& out) {
    const size_t n = s.size();
    bool lineStart = true;  // only blanks and comments since the last newline
    bool inDirective = false;
    size_t i = 0;
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            lineStart = true;
            inDirective = false;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            if (end == std::string_view::npos) return false;
            if (inDirective && std::find(s.begin() + i + 2, s.begin() + end, '\n') != s.begin() + end) return false;
            i = end + 2;
        } else if (c == '#') {
            if (!lineStart) return false;
            inDirective = true;
            lineStart = false;
            out.directives.emplace_back();
            ++i;
        } else {
            const size_t length = tokenLength(s, i);
            if (length == 0) return false;
            (inDirective ? out.directives.back() : out.code).push_back(s.substr(i, length));
            lineStart = false;
            i += length;
        }
    }
    return true;
}

// Names through which a shader writes memory beyond its own pixel: image
// stores and atomics, atomic counters, storage blocks, and the barriers that
// only make sense around such writes.
bool writesBeyondPixel(std::string_view name) {
    return name == "imageStore" || name == "buffer" || startsWith(name, "imageAtomic") || startsWith(name, "atomic") ||
           startsWith(name, "memoryBarrier");
}

// Vertex outputs that send a primitive to another viewport or layer, or give
// it another position in some view.
bool movesPrimitive(std::string_view name) {
    if (!startsWith(name, "gl_") || name == "gl_Position") return false;
    for (std::string_view part : {"Viewport", "Layer", "PerView", "Position"}) {
        if (name.find(part) != std::string_view::npos) return true;
    }
    return false;
}

// Stores through pointers need this extension named in the text.
bool namesPointerStores(std::string_view s) { return s.find("buffer_store") != std::string_view::npos; }

bool readSource(const char* source, std::string_view& text, Lexed& lexed) {
    return boundedSource(source, text) && plainBytes(text) && !namesPointerStores(text) && lex(text, lexed);
}

// Without macros or conditionals the tokens are exactly what the compiler
// sees.
bool plainDirectives(const Lexed& lexed) {
    for (const std::vector<std::string_view>& directive : lexed.directives) {
        if (!directive.empty() && directive[0] != "version" && directive[0] != "extension" &&
            directive[0] != "pragma")
            return false;
    }
    return true;
}

// main's body and the one statement of it that writes a stage's output.
struct MainWrite {
    std::vector<int> braceDepth, groupDepth;  // before each token
    size_t open = 0, close = 0;               // main's braces
    size_t at = 0;                            // the output's one mention
};

// False unless braces and groups balance, main is one "void main([void]) {"
// at file scope, and `output` is named once, as a statement of main's own
// body (depth one, right after a finished statement or block, so that no
// unbraced if/else/for/while owns it) with no return before it in main.
bool findMainWrite(const std::vector<std::string_view>& t, std::string_view output, MainWrite& out) {
    const size_t n = t.size();
    out.braceDepth.assign(n, 0);
    out.groupDepth.assign(n, 0);
    int braces = 0, groups = 0;
    size_t mainAt = n, outputAt = n;
    int mains = 0, outputs = 0;
    for (size_t i = 0; i < n; ++i) {
        out.braceDepth[i] = braces;
        out.groupDepth[i] = groups;
        const std::string_view tok = t[i];
        if (tok == "{") ++braces;
        if (tok == "(" || tok == "[") ++groups;
        if ((tok == "}" && --braces < 0) || ((tok == ")" || tok == "]") && --groups < 0)) return false;
        if (tok == "main") {
            ++mains;
            mainAt = i;
        }
        if (tok == output) {
            ++outputs;
            outputAt = i;
        }
    }
    if (braces != 0 || groups != 0 || mains != 1 || outputs != 1) return false;
    auto is = [&](size_t i, std::string_view word) { return i < n && t[i] == word; };
    if (mainAt == 0 || t[mainAt - 1] != "void" || out.braceDepth[mainAt - 1] != 0 || out.groupDepth[mainAt - 1] != 0)
        return false;
    size_t open = mainAt + 1;
    if (!is(open++, "(")) return false;
    if (is(open, "void")) ++open;
    if (!is(open++, ")") || !is(open, "{")) return false;
    size_t close = open + 1;
    while (close < n && !(t[close] == "}" && out.braceDepth[close] == 1)) ++close;
    const size_t p = outputAt;
    if (p <= open || p >= close || out.braceDepth[p] != 1 || out.groupDepth[p] != 0) return false;
    if (!is(p - 1, ";") && !is(p - 1, "{") && !is(p - 1, "}")) return false;
    for (size_t i = open + 1; i < p; ++i) {
        if (t[i] == "return") return false;
    }
    out.open = open;
    out.close = close;
    out.at = p;
    return true;
}

}  // namespace

bool vertexSourceKeepsPlacement(const char* source) {
    std::string_view text;
    Lexed lexed;
    if (!readSource(source, text, lexed) || !plainDirectives(lexed)) return false;
    const std::vector<std::string_view>& t = lexed.code;
    int ftransforms = 0;
    for (const std::string_view tok : t) {
        if (writesBeyondPixel(tok) || movesPrimitive(tok)) return false;
        if (tok == "ftransform") ++ftransforms;
    }
    MainWrite write;
    if (!findMainWrite(t, "gl_Position", write)) return false;
    const size_t n = t.size(), p = write.at;
    auto is = [&](size_t i, std::string_view word) { return i < n && t[i] == word; };
    const bool viaFtransform = is(p + 1, "=") && is(p + 2, "ftransform") && is(p + 3, "(") && is(p + 4, ")") &&
                               is(p + 5, ";") && ftransforms == 1;
    const bool viaMatrix = is(p + 1, "=") && is(p + 2, "gl_ModelViewProjectionMatrix") && is(p + 3, "*") &&
                           is(p + 4, "gl_Vertex") && is(p + 5, ";") && ftransforms == 0;
    return viaFtransform || viaMatrix;
}

bool fragmentSourceStaysInPlace(const char* source) {
    std::string_view text;
    Lexed lexed;
    if (!readSource(source, text, lexed)) return false;
    // Every word of the text counts, in comments and skipped #if groups too:
    // preprocessors disagree on comments there.
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        size_t end = i;
        while (end < n && isIdentChar(text[end])) ++end;
        if (end > i && writesBeyondPixel(text.substr(i, end - i))) return false;
        i = std::max(end, i + 1);
    }
    return true;
}

bool programKeepsPlacement(const std::vector<ShaderStageSource>& stages) {
    int vertexStages = 0;
    for (const ShaderStageSource& stage : stages) {
        if (stage.kind == ShaderKind::Vertex) {
            if (++vertexStages > 1 || !vertexSourceKeepsPlacement(stage.source)) return false;
        } else if (stage.kind == ShaderKind::Fragment) {
            if (!fragmentSourceStaysInPlace(stage.source)) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool fragmentSourceKeepsDepth(const char* source) {
    // Any spelling a driver might accept for a depth output contains this,
    // unless a line splice or token pasting builds the name.
    if (!source) return false;
    const std::string_view text(source);
    return text.find("FragDepth") == std::string_view::npos && text.find('\\') == std::string_view::npos &&
           text.find("##") == std::string_view::npos;
}

bool fragmentSourceWritesOpaque(const char* source) {
    std::string_view text;
    Lexed lexed;
    if (!readSource(source, text, lexed) || !fragmentSourceKeepsDepth(source) || !plainDirectives(lexed))
        return false;
    const std::vector<std::string_view>& t = lexed.code;
    for (const std::string_view tok : t) {
        // Any other way for a fragment to vanish or to be written.
        if (tok == "discard" || tok == "gl_FragData" || tok == "out" || tok == "inout" || tok == "layout" ||
            startsWith(tok, "gl_SampleMask"))
            return false;
    }
    MainWrite write;
    if (!findMainWrite(t, "gl_FragColor", write)) return false;
    const size_t n = t.size(), p = write.at;
    auto is = [&](size_t i, std::string_view word) { return i < n && t[i] == word; };
    // "gl_FragColor = vec4(..., 1.0);" as main's last statement.
    if (!is(p + 1, "=") || !is(p + 2, "vec4") || !is(p + 3, "(")) return false;
    size_t end = p + 4;
    while (end < write.close && !(t[end] == ")" && write.groupDepth[end] == 1)) ++end;
    if (end + 2 != write.close || !is(end + 1, ";")) return false;
    // A constructor may have no argument past the one that fills its last
    // component, so a scalar last argument is alpha.
    return is(end - 1, "1.0") && is(end - 2, ",") && write.groupDepth[end - 2] == 1;
}
