// Writes the starting corpus of shaderfile_fuzz into the folder given as
// argv[1]: the shapes real .shader files take, and a few damaged ones.
#include <cstdio>
#include <string>

namespace {

// Writes exactly text.size() bytes, so the text reaches the reader with its tabs and line ends
// unchanged. A file that cannot be opened is passed over.
void write(const std::string& folder, const std::string& name, const std::string& text) {
    FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!file) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    // The second stage multiplies the texture into the lightmap drawn by the first: GL_DST_COLOR
    // GL_ZERO gives source times destination plus nothing.
    write(folder, "stages.shader",
          "// walls\ntextures/base/wall\n{\n\tqer_editorimage textures/base/wall.tga\n\tsurfaceparm metalsteps\n"
          "\t{\n\t\tmap $lightmap\n\t\trgbGen identity\n\t}\n\t{\n\t\tmap textures/base/wall.tga\n"
          "\t\tblendFunc GL_DST_COLOR GL_ZERO\n\t\trgbGen identity\n\t}\n}\n");
    write(folder, "sky.shader",
          "textures/skies/night\n{\n\tskyparms env/night 512 -\n\tsurfaceparm sky\n\tsurfaceparm noimpact\n"
          "\t{\n\t\tmap textures/skies/stars.tga\n\t\ttcMod scale 3 3\n\t}\n}\n");
    // Whole shaders on one line, so tokens are parted by spaces alone and two surfaceparms share a
    // line. The last has a block comment before a quoted name.
    write(folder, "flags.shader",
          "common/clip { surfaceparm nodraw surfaceparm trans }\n"
          "fire { { animMap 8 textures/f/1.tga textures/f/2.tga blendfunc add } }\n"
          "/* block */ \"quoted name\" { { clampmap textures/q.jpg } }\n");
    // Varies the spelling as well as the keywords: skyParms here against skyparms in the sky seed,
    // and brackets both spaced, as in ( 0.5 0.5 1 ), and tight, as in (0.01 0 0).
    write(folder, "keywords.shader",
          "textures/k/all\n{\n\tcull twosided\n\tdeformVertexes wave 100 sin 0 2 0 0.5\n"
          "\tdeformVertexes move 0 0 1 triangle 0 5 0 1\n\tdeformVertexes autosprite2\n\tpolygonOffset\n"
          "\tsort seeThrough\n\tfogparms ( 0.5 0.2 0.1 ) 300\n\tskyParms env/x 256 -\n"
          "\t{\n\t\tclampMap textures/k/a.tga\n\t\tblendFunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA\n"
          "\t\trgbGen const ( 0.5 0.5 1 )\n\t\talphaGen wave square 0 1 0 2\n"
          "\t\ttcGen vector (0.01 0 0) (0 0.01 0)\n\t\ttcMod turb 0 0.1 0 0.5\n"
          "\t\ttcMod stretch sawtooth 1 0.5 0 1\n\t\ttcMod transform 1 0 0 1 0 0\n\t\ttcMod rotate 30\n"
          "\t\talphaFunc GE128\n\t\tdepthFunc equal\n\t\tdepthWrite\n\t\tdetail\n\t}\n"
          "\t{ map $lightmap blendFunc filter tcGen lightmap }\n}\n");
    // After the stage closes, b is a stray word in the shader; the next brace closes the shader
    // and the one after has nothing to close. Then a block opens without a name, and the text ends
    // inside a quoted string.
    write(folder, "damaged.shader", "a { { map x\n} b } } { c\n\"open");
    return 0;
}
