// Materials for the textures of a level that have no XML script, drawn the
// way the game draws its surfaces (gameshader.h, gamematerial.h). Where a
// texture's material comes from, in order:
//   - a shader of the game's .shader files (scripts/*.shader in the search
//     path, read once, names compared without regard to case; the first of
//     a name wins): "Level material: NAME from scripts/FILE.shader (N stages)";
//     one with surfaceparm nodraw, or with no stage to draw and no sky, is
//     not drawn: "Level material: NAME (not drawn)";
//   - the texture's own image (NAME.tga, then NAME.jpg), drawn with the
//     implicit shader, image x lightmap: "Level material: NAME from IMAGE";
//   - nothing: a neutral grey checker x lightmap, so the geometry stays
//     readable: "Level material: NAME (no image)".
// A stage image that is not in the search path draws white, after one line
// "Shader image not found: NAME" per name.
// Each returned Material only stands for its GameMaterial (Material::game),
// which the level's game-face phase draws. Images are decoded once each;
// programs are generated per pass and compiled once per distinct text, so
// shaders of the same structure share one.
//
// Reloading (the workbench's F5 and --watch) builds every game material
// anew from the files as they are now, keeping the stand-ins the level
// holds: reloadShaderFiles reads the .shader files again, reloadImages
// decodes every image again. Whether a surface is drawn at all stays as it
// was when it was made.
//
// The stand-ins and the passes' materials are registered with the material
// manager, which deletes them in its destroy; the shared programs are
// handed to the manager as well.
//
// Order: construct with the GL context current and both managers initialised
// -> set lightmapSlot and time -> materialFor per texture -> draw, reload ...
// -> the managers' destroy/shutdown -> delete.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "math/math3d.h"
#include "renderer/gameshader.h"
#include "renderer/materialreload.h"

class GameMaterial;
class Material;
class MaterialManager;
class TextureManager;
class glShader;
struct GeneratedProgram;
struct Texture;

// A shader and the search-path name of the file it was read from.
struct FoundShader {
    GameShader shader;
    std::string file;
};

// The image a texture draws with when it has no shader: its own name with
// ".tga", then ".jpg", in the search path. Empty when there is none.
std::string findTextureImage(const std::string& textureName);
// An image a stage names: as written, then with ".tga" and ".jpg" in place of
// its extension, as the game swaps them. Empty when there is none.
std::string findStageImage(const std::string& image);

// Every scripts/*.shader of the search path in name order; the first shader
// of a name wins, names compared without regard to case. Per file, one line
// for its problems and one for the keywords it skipped, on log. The files'
// search-path names go to `files` when given.
std::map<std::string, FoundShader> readGameShaderFiles(std::ostream& log,
                                                       std::vector<std::string>* files = nullptr);

class LevelMaterials {
public:
    LevelMaterials(TextureManager* textureManager, MaterialManager* materialManager);
    ~LevelMaterials();
    LevelMaterials(const LevelMaterials&) = delete;
    LevelMaterials& operator=(const LevelMaterials&) = delete;

    // The material of a BSP texture that has no script, registered with the
    // material manager; null when the surface is not drawn.
    Material* materialFor(const std::string& textureName, std::ostream& log);

    // The .shader files read again and every game material made anew from
    // them (a shader taken out of the files keeps the one it had); counted
    // per material, all reloaded.
    ReloadCounts reloadShaderFiles(std::ostream& log);
    // Every image decoded again and the materials made anew with them;
    // counted per image: reloaded, or failed (it no longer decodes, and its
    // old texture stays).
    ReloadCounts reloadImages();
    // The search-path names of the images the materials draw (also those
    // that could not be decoded) and of the .shader files read.
    std::vector<std::string> sourceFiles() const;
    // Distinct programs linked so far, and the milliseconds their compiling
    // and linking took.
    size_t programsLinked() const { return programs_.size(); }
    double compileMs() const { return compileMs_; }
    // The shader a name has in the .shader files, or null.
    const GameShader* shaderNamed(const std::string& name) const;

    Texture* lightmapSlot = nullptr;  // the level's; set before materialFor
    const float* time = nullptr;      // the shader clock; null: 0
    Vec3 eye;                         // written by the level before each frame

private:
    struct Made {
        Material* standIn = nullptr;
        GameShader shader;  // what it was made from
        bool implicit = false;
        std::string image;  // the implicit shader's image; empty: the checker
    };
    void readShaders(std::ostream& log);
    void build(Made& made);
    void dropGameMaterial(GameMaterial* material);
    glShader* program(const GeneratedProgram& text);
    Texture* image(const std::string& name, bool clamped = false);
    // The texture of one image file, its edges clamped when asked; null when
    // it cannot be loaded.
    Texture* loadImage(const std::string& path, bool clamped);
    Texture* checkerTexture();
    Texture* whiteTexture();
    ReloadCounts rebuildAll();

    TextureManager* textureManager_;    // not owned
    MaterialManager* materialManager_;  // not owned
    bool shadersRead_ = false;
    std::map<std::string, FoundShader> shaders_;  // by lower-case name
    std::vector<std::string> shaderFiles_;
    std::map<std::string, glShader*> programs_;  // by their texts; the manager's; null: failed
    std::list<std::string> texts_;  // the programs' sources, which their shader objects point at
    // By search-path name and whether it is clamped (clampMap stages have
    // textures of their own); null: could not load.
    std::map<std::pair<std::string, bool>, Texture*> images_;
    std::map<std::string, std::string> resolved_;  // stage image name -> search-path name ("" none)
    Texture* checker_ = nullptr;
    Texture* white_ = nullptr;
    std::vector<Made> made_;
    std::vector<std::unique_ptr<GameMaterial>> games_;
    int32_t nextId_ = 0;
    float zero_ = 0.0f;
    double compileMs_ = 0;
};
