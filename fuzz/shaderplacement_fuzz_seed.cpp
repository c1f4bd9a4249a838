// Writes the starting corpus of shaderplacement_fuzz: the forms a vertex
// stage is accepted in, and a few it is not.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: shaderplacement_fuzz_seed DIR\n", stderr);
        return 2;
    }
    // The brackets mark two adjacent literals as one seed. The others set the position through
    // ftransform, under a condition, behind a macro, not at all, or only inside a comment.
    const char* const seeds[] = {
        ("#version 110\nvoid main() {\n  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
         "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n}\n"),
        "void main(void) { gl_Position = ftransform(); }\n",
        "uniform float t;\nvoid main() { if (t > 0.0) { gl_Position = ftransform(); } }\n",
        "#define P gl_Position\nvoid main() { P = ftransform(); }\n",
        "uniform sampler2D s;\nvoid main() { gl_FragColor = texture2D(s, gl_TexCoord[0].st); }\n",
        "/* gl_Position = ftransform(); */ void main() { imageStore(i, ivec2(0), vec4(1.0)); }\n",
    };
    int n = 0;
    for (const char* seed : seeds) {
        // Counts from 0, so the files are seed0 to seed5.
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
        FILE* f = std::fopen(path.c_str(), "wb");
        // The first file that cannot be opened ends the run with 1, apart from the 2 for a missing
        // argument; seeds already written stay.
        if (!f) return 1;
        std::fputs(seed, f);
        std::fclose(f);
    }
    return 0;
}
