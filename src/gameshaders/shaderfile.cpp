/*
 * Turns the text of a shader script into a ShaderFile in one forward pass. Tokenizer cuts the text
 * into words and braces; Reader keeps one token in hand and descends from shaders to stages to
 * single directives, moving on past what it accepts. Line ends matter, because a directive's
 * arguments are the words left on its line. Bad input does not stop the read: problems are noted
 * and skipped keywords counted in the same ShaderFile that receives the shaders.
 */
#include "gameshaders/shaderfile.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "system/text.h"

namespace {

// One word or brace. A quoted "{" is an ordinary word, which is why quoted is kept, and a
// truncated word is still used with the bytes that fitted.
struct Token {
    std::string text;
    bool quoted = false;
    bool newLine = false;  // first token of its line
    size_t line = 1;
    bool truncated = false;
};

// Walks the caller's text without copying it, so the text must outlive the tokenizer. Unquoted
// braces are tokens of their own even when glued to a word: `map{` gives `map` and `{`.
class Tokenizer {
public:
    // An empty file may come as a null pointer; pointer steps from null are
    // undefined, so it reads as an empty string instead.
    Tokenizer(const char* text, size_t size) : p_(text ? text : ""), end_(text ? text + size : p_) {}

    // False at the end of the text.
    bool next(Token& token) {
        // The very first token counts as starting a line although no line end comes before it.
        bool newLine = atStart_;
        atStart_ = false;
        // Spaces and comments can follow each other in any order, so both are tried again until
        // neither is at the cursor.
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
                // The line end itself is left in place, so that the space loop above counts it and
                // sets newLine.
                continue;
            }
            if (p_ + 1 < end_ && p_[0] == '/' && p_[1] == '*') {
                p_ += 2;
                while (p_ < end_ && !(p_ + 1 < end_ && p_[0] == '*' && p_[1] == '/')) {
                    if (*p_ == '\n') {
                        ++line_;
                        // A block comment that spans lines ends the directive before it, just as a
                        // plain line end does.
                        newLine = true;
                    }
                    ++p_;
                }
                p_ = p_ < end_ ? p_ + 2 : end_;
                continue;
            }
            break;
        }
        if (p_ >= end_) return false;
        // The caller passes the same token again and again, so the text and flags of the last one
        // are cleared first.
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
            // A quoted word left open ends with its line. The line end stays unread, so the line
            // count and the next newLine remain right.
            if (p_ < end_ && *p_ == '"') ++p_;
            return true;
        }
        while (p_ < end_ && !isSpace(*p_) && *p_ != '{' && *p_ != '}') {
            // A comment glued to a word ends it, while a single slash stays part of it, as in
            // `textures/base/lava`. The loop above already passed any comment at the cursor, so a
            // word takes at least one character and each call moves forward.
            if (p_ + 1 < end_ && p_[0] == '/' && (p_[1] == '/' || p_[1] == '*')) break;
            append(token, *p_++);
        }
        return true;
    }

private:
    // Unlike std::isspace, this does not depend on the locale and accepts negative char values.
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
    // Characters past the limit are dropped while the caller still steps over them, so an overlong
    // word stays one token instead of splitting into several.
    static void append(Token& token, char c) {
        if (token.text.size() < kMaxShaderToken)
            token.text.push_back(c);
        else
            token.truncated = true;
    }

    // Must stay declared before end_: for a null text the constructor sets end_ from p_, and
    // members are initialised in the order of declaration.
    const char* p_;
    const char* end_;
    size_t line_ = 1;
    bool atStart_ = true;
};

// Junk can hold a problem every few bytes: only the first ones are kept.
void note(ShaderFile& file, const std::string& problem) {
    if (file.problems.size() < kMaxShaderProblems)
        file.problems.push_back(problem);
    else
        ++file.moreProblems;
}

std::string at(size_t line) { return " at line " + std::to_string(line); }

// Counts one skipped item under its lower-case key. Keys are cut to a fixed length, so long
// keywords with the same beginning share a count. Once the list is full, listed keys go on
// counting in their own entry and new ones only raise moreSkipped. Besides keywords, the reader
// passes "shader", "stage" and "{" for what it leaves out.
void skip(ShaderFile& file, const std::string& keyword) {
    // An empty quoted word still shows in the line.
    const std::string key = keyword.empty() ? "\"\"" : lower(keyword.substr(0, kMaxSkippedKeywordBytes));
    for (auto& skipped : file.skipped)
        if (skipped.first == key) {
            ++skipped.second;
            return;
        }
    if (file.skipped.size() < kMaxSkippedKeywords)
        file.skipped.emplace_back(key, 1);
    else
        ++file.moreSkipped;
}

bool onlyParentheses(const std::string& word) {
    // An empty quoted word is not a parenthesis; without this test the loop below would accept it.
    if (word.empty()) return false;
    for (char c : word)
        if (c != '(' && c != ')') return false;
    return true;
}

// A number as strtod reads it, the whole word, with parentheses glued to it
// ("(1", "0.5)") taken off. NaN, infinities and what a float cannot hold
// read as 0, so no later sum or product turns into NaN.
bool parseNumber(const std::string& word, float& value) {
    // For "(0.5)" begin becomes 1 and end 4, which leaves "0.5". On failure value is not touched,
    // so callers can keep a default in it.
    size_t begin = 0;
    size_t end = word.size();
    while (begin < end && word[begin] == '(') ++begin;
    while (end > begin && word[end - 1] == ')') --end;
    if (begin == end) return false;
    const std::string text = word.substr(begin, end - begin);
    char* stop = nullptr;
    const double number = std::strtod(text.c_str(), &stop);
    // strtod stops at the first character it cannot use, so "1.5x" is refused here instead of
    // reading as 1.5.
    if (stop != text.c_str() + text.size()) return false;
    // The range is tested before the cast, because converting a double outside the float range is
    // undefined. 1e39 therefore reads as 0.
    value = std::isfinite(number) && std::fabs(number) <= FLT_MAX ? static_cast<float>(number) : 0.0f;
    return true;
}

// Expects a name already in lower case, as Reader::name() delivers it, and leaves func alone when
// the name is unknown.
bool parseWaveFunc(const std::string& name, WaveFunc& func) {
    static const struct {
        const char* name;
        WaveFunc func;
    } kFuncs[] = {{"sin", WaveFunc::Sin},           {"triangle", WaveFunc::Triangle},
                  {"square", WaveFunc::Square},     {"sawtooth", WaveFunc::Sawtooth},
                  {"inversesawtooth", WaveFunc::InverseSawtooth}, {"noise", WaveFunc::Noise}};
    for (const auto& known : kFuncs)
        if (name == known.name) {
            func = known.func;
            return true;
        }
    return false;
}

// Like parseWaveFunc, this compares lower-case names only and writes factor only on a match.
bool parseBlendFactor(const std::string& name, BlendFactor& factor) {
    static const struct {
        const char* name;
        BlendFactor factor;
    } kFactors[] = {
        {"gl_zero", BlendFactor::Zero},
        {"gl_one", BlendFactor::One},
        {"gl_src_color", BlendFactor::SrcColor},
        {"gl_one_minus_src_color", BlendFactor::OneMinusSrcColor},
        {"gl_dst_color", BlendFactor::DstColor},
        {"gl_one_minus_dst_color", BlendFactor::OneMinusDstColor},
        {"gl_src_alpha", BlendFactor::SrcAlpha},
        {"gl_one_minus_src_alpha", BlendFactor::OneMinusSrcAlpha},
        {"gl_dst_alpha", BlendFactor::DstAlpha},
        {"gl_one_minus_dst_alpha", BlendFactor::OneMinusDstAlpha},
        {"gl_src_alpha_saturate", BlendFactor::SrcAlphaSaturate},
    };
    for (const auto& known : kFactors)
        if (name == known.name) {
            factor = known.factor;
            return true;
        }
    return false;
}

// Keywords of map compilers and editors, which change nothing drawn.
bool silent(const std::string& keyword) {
    // compare() clips its count to the keyword's length, so a keyword shorter than the prefix is
    // simply unequal.
    if (keyword.compare(0, 6, "q3map_") == 0 || keyword.compare(0, 4, "qer_") == 0) return true;
    for (const char* name : {"tesssize", "light", "nopicmip", "nomipmaps", "entitymergable", "fogonly"})
        if (keyword == name) return true;
    return false;
}

// $lightmap has to be tested first, since builtInImage() also counts it as built in and it would
// end up as White.
StageImage sourceOf(const std::string& image) {
    if (lower(image) == "$lightmap") return StageImage::Lightmap;
    return builtInImage(image) ? StageImage::White : StageImage::Image;
}

// Recursive descent with a single token of lookahead. The parsing methods return false when the
// text does not fit, possibly after taking some words, and directive() then passes over what is
// left of the line. Most of them fill locals first, so that a malformed directive leaves the
// earlier settings intact.
class Reader {
public:
    // Reads the first token at once, because every method expects the token it should look at to
    // be in hand already.
    Reader(const char* text, size_t size, ShaderFile& file) : tokens_(text, size), file_(file) { advance(); }

    // Each round uses up at least one token, so the loop ends on any input. Problems are noted and
    // reading goes on with the token in hand.
    void run() {
        while (have_) {
            if (isClose()) {
                note(file_, "'}' without '{'" + at(token_.line));
                advance();
                continue;
            }
            GameShader shader;
            // A nameless block is still read as a shader, so that its braces are matched and the
            // next shader starts in the right place.
            if (isOpen()) {
                note(file_, "block without a name" + at(token_.line));
            } else {
                shader.name = token_.text;
                const size_t nameLine = token_.line;
                advance();
                if (!isOpen()) {
                    note(file_, "no '{' after " + shader.name + at(nameLine));
                    // In `a b {` the word `a` is reported and `b` becomes the name on the next
                    // round.
                    continue;  // the token in hand may start the next shader
                }
            }
            const size_t openLine = token_.line;
            advance();
            // When the text ends inside the block, that is noted, but what was read of the shader
            // is still kept below.
            if (!readBody(shader))
                note(file_, "'{'" + at(openLine) + " not closed" +
                                (shader.name.empty() ? std::string() : " (" + shader.name + ")"));
            // Drops blocks without a name, and also those named by an empty quoted word.
            if (shader.name.empty()) continue;
            // This has to wait for the whole body: the default depends on polygonOffset, sky and
            // the first stage, which may appear in any order.
            if (!shader.sortGiven) shader.sort = defaultSort(shader);
            if (file_.shaders.size() < kMaxShadersPerFile)
                file_.shaders.push_back(std::move(shader));
            else
                skip(file_, "shader");
        }
    }

private:
    void advance() {
        // At the end of the text token_ keeps its old contents, so the tests below check have_
        // before they look at it.
        have_ = tokens_.next(token_);
        if (have_ && token_.truncated)
            note(file_, "token longer than " + std::to_string(kMaxShaderToken) + " bytes" + at(token_.line));
    }
    bool isOpen() const { return have_ && !token_.quoted && token_.text == "{"; }
    bool isClose() const { return have_ && !token_.quoted && token_.text == "}"; }
    // Whether a word of the directive being read is in hand: on its line,
    // not a brace.
    bool argument() const { return have_ && !token_.newLine && !isOpen() && !isClose(); }
    // Stops at a brace as well as at a line end, so a `}` on the line of an unknown keyword still
    // closes its block.
    void restOfLine() {
        while (argument()) advance();
    }

    // Takes the next argument as written, for paths whose case must survive. A missing argument
    // returns false and leaves out unchanged.
    bool word(std::string& out) {
        if (!argument()) return false;
        out = token_.text;
        advance();
        return true;
    }
    // The lower-case variant of word(), which makes keyword arguments match in any case.
    bool name(std::string& out) {
        if (!word(out)) return false;
        out = lower(out);
        return true;
    }
    // Parentheses may stand alone or be glued to the numbers they enclose.
    bool number(float& out) {
        while (argument() && onlyParentheses(token_.text)) advance();
        // A word that is no number stays in hand and out keeps its value.
        if (!argument() || !parseNumber(token_.text, out)) return false;
        advance();
        return true;
    }
    // May have written some of the values when it returns false, so callers pass locals or a
    // single value.
    bool numbers(float* out, int count) {
        for (int i = 0; i < count; ++i)
            if (!number(out[i])) return false;
        while (argument() && onlyParentheses(token_.text)) advance();
        // Takes the closing parenthesis of `( 1 0 0 )`, which would otherwise be read as the next
        // keyword.
        return true;
    }
    // FUNC base amp phase freq
    bool wave(Wave& out) {
        // Everything goes into a local first, so an incomplete wave does not spoil the one already
        // in out. `sin 0 2 0 0.5` gives base 0, amp 2, phase 0 and freq 0.5.
        std::string func;
        Wave read;
        if (!name(func) || !parseWaveFunc(func, read.func) || !number(read.base) || !number(read.amp) ||
            !number(read.phase) || !number(read.freq))
            return false;
        out = read;
        return true;
    }

    // The shader's keywords and stages up to its '}'; false when the text
    // ends first.
    bool readBody(GameShader& shader) {
        while (have_) {
            if (isClose()) {
                advance();
                return true;
            }
            if (isOpen())
                readStage(shader);
            else
                directive(shader, nullptr);
        }
        return false;
    }

    // Called with the stage's '{' in hand. A stage over the limit is counted once and walked
    // through only for its braces, so its keywords are neither parsed nor counted. If the text
    // ends first, the stage is kept as far as it was read, and readBody() then reports the open
    // shader.
    void readStage(GameShader& shader) {
        advance();
        const bool kept = shader.stages.size() < kMaxShaderStages;
        if (!kept) skip(file_, "stage");
        ShaderStage stage;
        while (have_) {
            if (isClose()) {
                advance();
                break;
            }
            if (isOpen()) {
                if (kept) skip(file_, "{");
                skipBlock();
            } else if (kept) {
                directive(shader, &stage);
            } else {
                advance();
            }
        }
        if (kept) shader.stages.push_back(std::move(stage));
    }

    // Must start on a '{': the first pass raises depth to 1 before any '}' can lower the unsigned
    // count. `{ a { b } }` runs through depths 1, 1, 2, 2, 1, 0 and ends on the token after the
    // last brace.
    void skipBlock() {
        size_t depth = 0;
        do {
            if (isOpen()) ++depth;
            if (isClose()) --depth;
            advance();
        } while (have_ && depth > 0);
    }

    // One keyword with its arguments, of the stage when given, else of the
    // shader. What is not understood is counted and its line passed over.
    void directive(GameShader& shader, ShaderStage* stage) {
        // Copied before advance(), which overwrites the token in hand.
        const std::string keyword = lower(token_.text);
        advance();
        if (silent(keyword)) {
            restOfLine();
            return;
        }
        const bool read = stage ? stageKeyword(keyword, *stage) : shaderKeyword(keyword, shader);
        // Only a failed directive gives up its line. After a success the next word on the same
        // line is read as a new keyword, which is how `map $lightmap  blendFunc filter` gives two
        // directives.
        if (!read) {
            // Known keywords with unusable arguments are counted here too: `rgbGen foo` adds one
            // to `rgbgen`.
            skip(file_, keyword);
            restOfLine();
        }
    }

    // Returns false both for an unknown keyword and for bad arguments; directive() treats the two
    // alike.
    bool stageKeyword(const std::string& keyword, ShaderStage& stage) {
        if (keyword == "map" || keyword == "clampmap") {
            std::string image;
            if (!word(image)) return false;
            stage.source = sourceOf(image);
            stage.images.assign(1, image);
            // The last map of a stage wins, so the frame rate of an earlier animMap has to be
            // cleared along with its images.
            stage.animFrequency = 0.0f;
            stage.clamp = keyword == "clampmap";
            stage.hasTexture = true;
            return true;
        }
        if (keyword == "animmap") return animMap(stage);
        if (keyword == "blendfunc") return blendFunc(stage);
        if (keyword == "rgbgen") return rgbGen(stage);
        if (keyword == "alphagen") return alphaGen(stage);
        if (keyword == "tcgen" || keyword == "texgen") return tcGen(stage);
        if (keyword == "tcmod") {
            if (stage.tcMods.size() < kMaxStageTexMods) return tcMod(stage);
            // The list is full: the line is counted and passed over here, and true keeps
            // directive() from counting it again.
            skip(file_, keyword);
            restOfLine();
            return true;
        }
        if (keyword == "alphafunc") {
            std::string test;
            if (!name(test)) return false;
            if (test == "gt0")
                stage.alphaTest = AlphaTest::Gt0;
            else if (test == "lt128")
                stage.alphaTest = AlphaTest::Lt128;
            else if (test == "ge128")
                stage.alphaTest = AlphaTest::Ge128;
            else
                return false;
            return true;
        }
        if (keyword == "depthfunc") {
            std::string test;
            // Any other comparison is refused and leaves depthEqual as it was, while a later
            // `lequal` takes back an earlier `equal`.
            if (!name(test) || (test != "equal" && test != "lequal")) return false;
            stage.depthEqual = test == "equal";
            return true;
        }
        if (keyword == "depthwrite") {
            stage.depthWrite = true;
            return true;
        }
        if (keyword == "detail") {
            stage.detail = true;
            return true;
        }
        return false;
    }

    // animMap FREQ IMAGE...: the images are the rest of the line.
    bool animMap(ShaderStage& stage) {
        // The stage is changed only after the rate and at least one image have been read, so a
        // broken line leaves an earlier map in force.
        float frequency = 0.0f;
        if (!number(frequency)) return false;
        std::vector<std::string> images;
        std::string image;
        bool beyond = false;
        // Reads on past the frame limit, because leftover image names would otherwise be taken for
        // keywords. The line is counted once, however many frames were too many.
        while (word(image)) {
            if (images.size() < kMaxAnimMapFrames)
                images.push_back(image);
            else
                beyond = true;
        }
        if (images.empty()) return false;
        if (beyond) skip(file_, "animmap");
        stage.source = StageImage::Image;
        stage.images = std::move(images);
        stage.animFrequency = frequency;
        // Takes back the clamping of an earlier clampMap in the same stage.
        stage.clamp = false;
        stage.hasTexture = true;
        return true;
    }

    bool blendFunc(ShaderStage& stage) {
        std::string first;
        if (!name(first)) return false;
        // The start values mean "replace", and each short form changes only what differs: `add`
        // becomes One/One, `filter` DstColor/Zero.
        BlendFactor src = BlendFactor::One;
        BlendFactor dst = BlendFactor::Zero;
        if (first == "add") {
            dst = BlendFactor::One;
        } else if (first == "filter") {
            src = BlendFactor::DstColor;
        } else if (first == "blend") {
            src = BlendFactor::SrcAlpha;
            dst = BlendFactor::OneMinusSrcAlpha;
        } else {
            std::string second;
            // Saturation is a source factor only; GL refuses it as the
            // destination.
            if (!parseBlendFactor(first, src) || !name(second) || !parseBlendFactor(second, dst) ||
                dst == BlendFactor::SrcAlphaSaturate)
                return false;
        }
        stage.blendSrc = src;
        stage.blendDst = dst;
        // Decided from the factors and not from the keyword's presence, so `blendFunc GL_ONE
        // GL_ZERO` turns blending off again.
        stage.blends = !(src == BlendFactor::One && dst == BlendFactor::Zero);
        return true;
    }

    bool rgbGen(ShaderStage& stage) {
        std::string gen;
        if (!name(gen)) return false;
        if (gen == "identity" || gen == "identitylighting" || gen == "entity") {
            stage.rgbGen = ColourGen::Identity;
        } else if (gen == "vertex" || gen == "exactvertex" || gen == "lightingdiffuse") {
            stage.rgbGen = ColourGen::Vertex;
        } else if (gen == "oneminusvertex") {
            stage.rgbGen = ColourGen::OneMinusVertex;
        } else if (gen == "const") {
            // Read into a local array, so that `const` with only two numbers leaves rgbConst
            // whole.
            float colour[3];
            if (!numbers(colour, 3)) return false;
            for (int i = 0; i < 3; ++i) stage.rgbConst[i] = colour[i];
            stage.rgbGen = ColourGen::Const;
        } else if (gen == "wave") {
            if (!wave(stage.rgbWave)) return false;
            stage.rgbGen = ColourGen::Wave;
        } else {
            return false;
        }
        return true;
    }

    bool alphaGen(ShaderStage& stage) {
        std::string gen;
        if (!name(gen)) return false;
        if (gen == "identity" || gen == "entity" || gen == "lightingspecular") {
            stage.alphaGen = AlphaGen::Identity;
        } else if (gen == "portal") {
            // Its range (how far the portal fades) means nothing on level
            // surfaces.
            float range = 0.0f;
            // The range is optional. A number is taken so that it does not become the next
            // keyword; any other word is left, since it may be one.
            if (argument() && parseNumber(token_.text, range)) advance();
            stage.alphaGen = AlphaGen::Identity;
        } else if (gen == "vertex") {
            stage.alphaGen = AlphaGen::Vertex;
        } else if (gen == "oneminusvertex") {
            stage.alphaGen = AlphaGen::OneMinusVertex;
        } else if (gen == "const") {
            // Goes through numbers() even for one value, so a closing parenthesis standing alone
            // after it is taken as well.
            if (!numbers(&stage.alphaConst, 1)) return false;
            stage.alphaGen = AlphaGen::Const;
        } else if (gen == "wave") {
            if (!wave(stage.alphaWave)) return false;
            stage.alphaGen = AlphaGen::Wave;
        } else {
            return false;
        }
        return true;
    }

    bool tcGen(ShaderStage& stage) {
        std::string gen;
        if (!name(gen)) return false;
        if (gen == "base" || gen == "texture") {
            stage.tcGen = TexGen::Base;
        } else if (gen == "lightmap") {
            stage.tcGen = TexGen::Lightmap;
        } else if (gen == "environment") {
            stage.tcGen = TexGen::Environment;
        } else if (gen == "vector") {
            float vectors[6];
            if (!numbers(vectors, 6)) return false;
            // The first three numbers form the s vector and the last three the t vector: i = 4
            // lands in [1][1].
            for (int i = 0; i < 6; ++i) stage.tcGenVectors[i / 3][i % 3] = vectors[i];
            stage.tcGen = TexGen::Vector;
        } else {
            return false;
        }
        return true;
    }

    bool tcMod(ShaderStage& stage) {
        std::string kind;
        if (!name(kind)) return false;
        // Filled locally and appended only when complete. The caller has already checked that the
        // list has room.
        TexMod mod;
        if (kind == "scroll" || kind == "scale") {
            mod.kind = kind == "scroll" ? TexModKind::Scroll : TexModKind::Scale;
            if (!numbers(mod.values, 2)) return false;
        } else if (kind == "rotate") {
            mod.kind = TexModKind::Rotate;
            if (!numbers(mod.values, 1)) return false;
        } else if (kind == "stretch") {
            mod.kind = TexModKind::Stretch;
            if (!wave(mod.wave)) return false;
        } else if (kind == "transform") {
            mod.kind = TexModKind::Transform;
            if (!numbers(mod.values, 6)) return false;
        } else if (kind == "turb") {
            mod.kind = TexModKind::Turb;
            if (!numbers(mod.values, 4)) return false;
            // The four numbers are stored twice, in values and in wave; wave.func keeps its
            // default, Sin.
            mod.wave.base = mod.values[0];
            mod.wave.amp = mod.values[1];
            mod.wave.phase = mod.values[2];
            mod.wave.freq = mod.values[3];
        } else {
            return false;
        }
        stage.tcMods.push_back(mod);
        return true;
    }

    // The counterpart of stageKeyword() for words outside a stage, with the same meaning of false.
    bool shaderKeyword(const std::string& keyword, GameShader& shader) {
        if (keyword == "surfaceparm") {
            std::string parm;
            if (!name(parm)) return false;
            // The others tell the map compiler and the game how a surface
            // behaves, not how it looks.
            if (parm == "nodraw") shader.nodraw = true;
            if (parm == "trans") shader.trans = true;
            if (parm == "sky") shader.sky = true;
            // Other parameters are accepted without a trace, so they do not fill the list of
            // skipped keywords.
            return true;
        }
        if (keyword == "cull") {
            std::string side;
            if (!name(side)) return false;
            if (side == "front")
                shader.cull = CullMode::Front;
            else if (side == "none" || side == "disable" || side == "twosided")
                shader.cull = CullMode::None;
            else if (side == "back" || side == "backside" || side == "backsided")
                shader.cull = CullMode::Back;
            else
                return false;
            return true;
        }
        if (keyword == "deformvertexes") {
            if (shader.deforms.size() < kMaxShaderDeforms) return deform(shader);
            // As with tcMod, counted here once and reported as handled.
            skip(file_, keyword);
            restOfLine();
            return true;
        }
        if (keyword == "polygonoffset") {
            shader.polygonOffset = true;
            return true;
        }
        if (keyword == "sort") return sort(shader);
        if (keyword == "skyparms") return skyParms(shader);
        if (keyword == "fogparms") {
            float fog[4];
            // Parentheses around the colour are optional: `( 0.5 0.5 0.5 ) 1024` and `0.5 0.5 0.5
            // 1024` read the same.
            if (!numbers(fog, 4)) return false;
            for (int i = 0; i < 3; ++i) shader.fogColour[i] = fog[i];
            shader.fogDistance = fog[3] > 0.0f ? fog[3] : 1.0f;
            shader.fog = true;
            return true;
        }
        return false;
    }

    bool deform(GameShader& shader) {
        std::string kind;
        if (!name(kind)) return false;
        Deform deform;
        if (kind == "wave") {
            deform.kind = DeformKind::Wave;
            // The spread comes before the wave: `wave 100 sin 0 2 0 0.5` gives spread 100, amp 2
            // and freq 0.5.
            if (!number(deform.spread) || !wave(deform.wave)) return false;
        } else if (kind == "move") {
            deform.kind = DeformKind::Move;
            if (!numbers(deform.move, 3) || !wave(deform.wave)) return false;
        } else if (kind == "bulge") {
            deform.kind = DeformKind::Bulge;
            if (!numbers(deform.bulge, 3)) return false;
        } else if (kind == "normal") {
            deform.kind = DeformKind::Normal;
            // Only amplitude and frequency are written for this kind; the rest of the wave keeps
            // its defaults.
            if (!number(deform.wave.amp) || !number(deform.wave.freq)) return false;
        } else if (kind == "autosprite") {
            deform.kind = DeformKind::Autosprite;
        } else if (kind == "autosprite2") {
            deform.kind = DeformKind::Autosprite2;
        } else {
            return false;
        }
        // Reached only with complete arguments, so a malformed deform adds nothing to the list.
        shader.deforms.push_back(deform);
        return true;
    }

    bool sort(GameShader& shader) {
        static const struct {
            const char* name;
            float value;
        } kSorts[] = {{"portal", ShaderSort::Portal},         {"sky", ShaderSort::Sky},
                      {"opaque", ShaderSort::Opaque},         {"decal", ShaderSort::Decal},
                      {"seethrough", ShaderSort::SeeThrough}, {"banner", ShaderSort::Banner},
                      {"underwater", ShaderSort::Underwater}, {"additive", ShaderSort::Additive},
                      {"nearest", ShaderSort::Nearest}};
        std::string value;
        if (!name(value)) return false;
        float sort = 0.0f;
        bool named = false;
        for (const auto& known : kSorts)
            if (value == known.name) {
                sort = known.value;
                named = true;
            }
        // Names are tried first, then any number, so `sort additive` gives 9 and `sort 5.5` gives
        // 5.5. A word that is neither leaves the default to be chosen.
        if (!named && !parseNumber(value, sort)) return false;
        shader.sort = sort;
        // Keeps run() from replacing the value with defaultSort().
        shader.sortGiven = true;
        return true;
    }

    // skyParms FARBOX CLOUDHEIGHT NEARBOX, "-" for a box not given.
    bool skyParms(GameShader& shader) {
        std::string far;
        std::string height;
        std::string near;
        // All three words must be on the line; with fewer, nothing is stored and the shader does
        // not become a sky through this keyword.
        if (!word(far) || !word(height) || !word(near)) return false;
        float cloudHeight = 128.0f;
        if (height != "-" && !parseNumber(height, cloudHeight)) return false;
        // A flat dome has no height: the game reads 0 as its default too.
        shader.cloudHeight = cloudHeight != 0.0f ? cloudHeight : 128.0f;
        shader.farBox = far == "-" ? std::string() : far;
        shader.nearBox = near == "-" ? std::string() : near;
        // Marks a sky even without `surfaceparm sky`, which also decides the default sort.
        shader.sky = true;
        shader.hasSkyParms = true;
        return true;
    }

    Tokenizer tokens_;
    // The caller's result, written to throughout the read, so it has to outlive the reader.
    ShaderFile& file_;
    Token token_;
    bool have_ = false;
};

}  // namespace

// text may be null or empty and then gives a result without shaders. The names and words stored
// are copies, so the buffer can be released after the call.
ShaderFile readShaderFile(const char* text, size_t size) {
    ShaderFile file;
    Reader(text, size, file).run();
    return file;
}

// Builds one line for the log from the counts, in the order the keywords first appeared, or an
// empty string when nothing was skipped.
std::string skippedKeywordsLine(const std::string& fileName, const ShaderFile& file) {
    constexpr size_t kListed = 20;
    if (file.skipped.empty()) return std::string();
    std::string line = "Shader file " + fileName + ": skipped ";
    size_t more = file.moreSkipped;
    for (size_t i = 0; i < file.skipped.size(); ++i) {
        if (i >= kListed) {
            // Adds occurrences, not keywords: two unlisted entries counted 3 and 1 with a
            // moreSkipped of 5 end the line with "and 9 more".
            more += file.skipped[i].second;
            continue;
        }
        if (i > 0) line += ", ";
        line += file.skipped[i].first + " (" + std::to_string(file.skipped[i].second) + ")";
    }
    if (more > 0) line += " and " + std::to_string(more) + " more";
    return line;
}
