// Writes the starting corpus of archivelevel_fuzz into the folder given as
// argv[1]: archives holding a small level, an image and a .shader file.
#include <cstdio>
#include <string>
#include <vector>

#include "bsp/bspwriter.h"
#include "levelgen/zipwriter.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string folder = argv[1];
    BspWriter w;
    w.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    w.textures.push_back(BspWriter::makeTexture("textures/a/wall"));
    const std::vector<uint8_t> level = w.build();
    const std::string levelBytes(level.begin(), level.end());
    const std::string shader = "textures/a/wall { { map $lightmap } { map textures/a/wall.tga } }\n";
    writeZipFile(folder + "/level.pk3", {{"maps/b.bsp", levelBytes}, {"maps/a.bsp", levelBytes},
                                         {"scripts/a.shader", shader}, {"textures/a/wall.tga", "TGA"}});
    writeZipFile(folder + "/liar.pk3", {{"maps/x.bsp", levelBytes, false, 1u << 30}, {"Scripts/B.SHADER", shader}});
    writeZipFile(folder + "/link.pk3", {{"maps/l.bsp", "../../etc/passwd", true}});
    return 0;
}
