// Writes the starting corpus of material_fuzz into the folder given as
// argv[1]: a complete script, the fallbacks, and the entity tricks a hostile
// data folder might try.
#include <cstdio>
#include <string>

namespace {

// Binary mode keeps the bytes as given on every platform. A file that cannot be opened is left out
// and the others are still tried.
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
    write(folder, "complete.xml",
          "<material name='project' light='false' transparent='false'>\n"
          "  <texture source='external' name='lightmap'/>\n"
          "  <texture source='textures/base.tga' name='base'/>\n"
          "  <shader>\n"
          "    <vertex source='shaders/project.vert'/>\n"
          "    <geometry source='shaders/project.geom' input='GL_TRIANGLES' output='GL_TRIANGLE_STRIP' "
          "maxverts='6'/>\n"
          "    <fragment source='shaders/project.frag'/>\n"
          "  </shader>\n"
          "  <color ambient='0.2' diffuse='0.8' specular='0' shininess='0' emission='0'/>\n"
          "</material>\n");
    // Strays from the complete script in many places at once: another root name, upper-case TRUE,
    // a colour of four numbers, an input primitive geometry shaders do not have, maxverts of 0,
    // and a vertex stage and texture without attributes.
    write(folder, "fallbacks.xml",
          "<m name='two words' light='TRUE'><!-- c --><color ambient='0.5 0.5 0.5 1'/>"
          "<shader><geometry input='GL_QUADS' maxverts='0'/><vertex/></shader><texture/></m>");
    write(folder, "lonely.xml", "<material name='lonely'/>");
    // &b; grows to four times 'aaaa', 16 letters. &x; stands for a local file and is used both in
    // an attribute, where XML forbids external entities, and as text.
    write(folder, "entities.xml",
          "<!DOCTYPE m [<!ENTITY a 'aaaa'><!ENTITY b '&a;&a;&a;&a;'>"
          "<!ENTITY x SYSTEM 'file:///etc/hostname'>]><m name='&b;'><texture name='&x;'/>&x;</m>");
    // &e; is not declared in the document itself, so only fetching the DTD from the loopback
    // address could define it.
    write(folder, "dtd.xml", "<!DOCTYPE m SYSTEM 'http://127.0.0.1:9/m.dtd'><m name='&e;'><color/></m>");
    return 0;
}
