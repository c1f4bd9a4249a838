// Materials for the textures of a level that have no XML script, drawn the
// way the game draws its surfaces (gameshaders/gameshader.h,
// gamematerial.h). Where a texture's material comes from, in order:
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
// holds: reload reads the .shader files again and decodes every image
// again; reloadShaderFiles and reloadImages do one of the two. Whether a
// surface is drawn at all stays as it was when it was made.
//
// A rebuilt material replaces the old one only when it is sound: every
// variant of passes the old one had made (those it was drawn with) is made
// in the new one first, and each pass must have its program, and none of
// its images may be one that no longer decodes. Otherwise the old material
// keeps drawing, all its passes and textures as they were, after one line
// "Level material NAME kept as it was: WHY". A variant never made before is
// made at its first use, as at load. Old textures are freed once no material
// that is drawn holds them.
//
// The stand-ins and the passes' materials are registered with the material
// manager, which deletes them in its destroy; the shared programs are
// handed to the manager as well.
//
// Order: construct with the GL context current and both managers initialised
// -> set lightmapSlot and time -> materialFor per texture -> draw, reload ...
// -> the managers' destroy/shutdown -> delete.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gameshaders/gameshader.h"
#include "math/math3d.h"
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

    // The .shader files read again (a shader taken out of the files keeps
    // the one it had), every image decoded again, and every game material
    // made anew from them; counted per material: reloaded (replaced, also
    // when it came out the same), or failed (kept as it was).
    ReloadCounts reload(std::ostream& log);
    // The .shader files alone, counted as reload counts.
    ReloadCounts reloadShaderFiles(std::ostream& log);
    // The images alone; counted per image: reloaded, or failed (it no
    // longer decodes, and its old texture stays).
    ReloadCounts reloadImages();
    // The search-path names of the .shader files read and of the images the
    // materials draw (also those that could not be decoded, and a sky's far
    // box before it is first drawn).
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

    // When set, each generated program's text passes through it before it
    // is compiled. No sound .shader file gives a program that fails to build
    // on a driver with the usual limits; tests use this to make one.
    std::function<void(GeneratedProgram&)> editProgramText;

private:
    // The images a game material was handed, by search-path name and as
    // textures: what is watched, and what an old texture is still drawn by.
    struct ImageUses {
        std::set<std::string> files;
        std::set<Texture*> textures;
    };
    struct Made {
        Material* standIn = nullptr;
        GameShader shader;  // what it was made from
        bool implicit = false;
        std::string image;  // the implicit shader's image; empty: the checker
        std::shared_ptr<ImageUses> uses;  // of the game materials it draws with now
    };
    // A material's game materials, made and registered but not yet drawn.
    struct Built {
        GameMaterial* game = nullptr;
        GameMaterial* vertexLit = nullptr;
        std::shared_ptr<ImageUses> uses;
    };
    void readShaders(std::ostream& log);
    void followShaderFiles(std::ostream& log);
    Built build(const Made& made);
    void install(Made& made, const Built& built);
    // Empty when `built` may replace the game materials `made` draws with;
    // else why not. `stale`: textures whose files no longer decode.
    std::string unsound(const Built& built, const Made& made, const std::set<Texture*>& stale);
    void dropGameMaterial(GameMaterial* material);
    glShader* program(const GeneratedProgram& text);
    // The search-path name of a stage image ("" none); one line the first
    // time a name is not found.
    const std::string& resolve(const std::string& name);
    // `clamped`: a texture of its own whose edges stretch (clampMap), so the
    // repeating one that every `map` of the image shares stays as it is.
    Texture* image(const std::string& name, bool clamped, ImageUses* uses);
    // The texture of one image file, clamped to its edges when asked; null
    // when it cannot be loaded.
    Texture* loadImage(const std::string& path, bool clamped);
    Texture* checkerTexture();
    Texture* whiteTexture();
    // Decodes every image again; an image that no longer decodes keeps its
    // texture, which goes into `stale`.
    ReloadCounts decodeImagesAgain(std::set<Texture*>& stale);
    ReloadCounts rebuildAll(const std::set<Texture*>& stale, std::ostream& log);
    // Frees the textures replaced by a newer decoding that no material holds.
    void freeRetiredTextures();

    TextureManager* textureManager_;    // not owned
    MaterialManager* materialManager_;  // not owned
    bool shadersRead_ = false;
    std::map<std::string, FoundShader> shaders_;  // by lower-case name
    std::vector<std::string> shaderFiles_;
    std::map<std::string, glShader*> programs_;  // by their texts; the manager's; null: failed
    std::list<std::string> texts_;  // the programs' sources, which their shader objects point at
    // By search-path name and whether clamped; null: could not load.
    std::map<std::pair<std::string, bool>, Texture*> images_;
    std::vector<Texture*> retired_;  // replaced by a newer decoding, still held by a kept material
    std::map<std::string, std::string> resolved_;  // stage image name -> search-path name ("" none)
    Texture* checker_ = nullptr;
    Texture* white_ = nullptr;
    std::vector<Made> made_;
    std::vector<std::unique_ptr<GameMaterial>> games_;
    int32_t nextId_ = 0;
    float zero_ = 0.0f;
    double compileMs_ = 0;
};
