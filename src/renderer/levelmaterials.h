// What a level's textures that have no XML script are drawn with: the
// game's shaders (gameshaders/gameshader.h), as game materials
// (gamematerial.h) the level's game-face phase draws. Where a texture's
// drawing comes from, in order:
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
// "Shader image not found: NAME" per name. Images are decoded once each
// (gameimages.h); programs are generated per pass and compiled once per
// distinct text (gameprograms.h), so shaders of the same structure share one.
//
// Each texture drawn gets a LevelSurface, which stays where it is for the
// level's life: reloading swaps the game materials it points at.
//
// Reloading (the workbench's F5 and --watch) builds every game material
// anew from the files as they are now, once: reload reads the .shader files
// again and reads every image again, decoding those whose bytes changed;
// reloadShaderFiles and reloadImages do one of the two. Whether a surface is
// drawn at all stays as it was when it was made.
//
// A rebuilt material replaces the old one only when it is sound: every
// variant of passes the old one had made (those it was drawn with) is made
// in the new one first, and each pass must have its program, and none of
// its images may be one that no longer decodes. Otherwise the old material
// keeps drawing, all its passes and textures as they were, after one line
// "Level material NAME kept as it was: WHY". A variant never made before is
// made at its first use, as at load. After a reload, the programs and game
// materials nothing draws with any more are freed, the game materials' ids
// are handed out again, and images are kept one texture per file, so that
// any number of reloads keeps as many of each as the level draws with.
//
// The passes' materials, the programs and their shader objects are
// registered with the material manager, which deletes what is left of them
// in its destroy.
//
// Order: construct with the GL context current and both managers initialised
// -> set lightmapSlot and time -> surfaceFor per texture -> draw, reload ...
// -> the managers' destroy/shutdown -> delete.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gameshaders/gameshader.h"
#include "math/math3d.h"
#include "renderer/gameimages.h"
#include "renderer/gameprograms.h"
#include "renderer/materialreload.h"

class GameMaterial;
class MaterialManager;
class TextureManager;
struct Texture;

// A shader and the search-path name of the file it was read from.
struct FoundShader {
    GameShader shader;
    std::string file;
};

// Every scripts/*.shader of the search path in name order; the first shader
// of a name wins, names compared without regard to case. Per file, one line
// for its problems and one for the keywords it skipped, on log. The files'
// search-path names go to `files` when given.
std::map<std::string, FoundShader> readGameShaderFiles(std::ostream& log,
                                                       std::vector<std::string>* files = nullptr);

// A level texture drawn with the game's shaders: the game material its faces
// draw with and, for the implicit shader, the one of meshes without a
// lightmap (image x vertex colour). The level materials' own; reloads change
// what it points at, never where it is.
struct LevelSurface {
    std::string name;  // the texture's
    GameMaterial* game = nullptr;
    GameMaterial* vertexLit = nullptr;  // null: every face draws with `game`
    // What a face draws with; `vertexLitMesh`: a mesh without a lightmap.
    GameMaterial* forFace(bool vertexLitMesh) const { return vertexLitMesh && vertexLit ? vertexLit : game; }
};

class LevelMaterials {
public:
    LevelMaterials(TextureManager* textureManager, MaterialManager* materialManager);
    ~LevelMaterials();
    LevelMaterials(const LevelMaterials&) = delete;
    LevelMaterials& operator=(const LevelMaterials&) = delete;

    // The drawing of a BSP texture that has no script; null when the
    // surface is not drawn.
    LevelSurface* surfaceFor(const std::string& textureName, std::ostream& log);

    // Starts decoding, on worker threads, the images that the surfaces of
    // these textures will draw, so that surfaceFor finds them decoded (or
    // waits for them). Nothing is said until surfaceFor says it.
    void prefetchImages(const std::vector<std::string>& textureNames);
    // Waits for what prefetchImages started.
    void settleImages() { images_.settle(); }

    // The .shader files read again (a shader taken out of the files keeps
    // the one it had), every image read again (decoded again where it
    // changed), and every game material made anew from them, once; counted
    // per material: reloaded (replaced, also when it came out the same), or
    // failed (kept as it was).
    ReloadCounts reload(std::ostream& log);
    // The .shader files alone, counted as reload counts.
    ReloadCounts reloadShaderFiles(std::ostream& log);
    // The images alone; counted per image: reloaded (as on disk now), or
    // failed (it no longer decodes, and its old texture stays).
    ReloadCounts reloadImages();
    // The search-path names of the .shader files read and of the images the
    // materials draw (also those that could not be decoded, and a sky's far
    // box before it is first drawn).
    std::vector<std::string> sourceFiles() const;
    // Distinct programs kept, and the milliseconds compiling and linking
    // have taken.
    size_t programsLinked() const { return programs_.size(); }
    double compileMs() const { return programs_.compileMs(); }
    // Game materials and images kept, for the tests that reloads keep them
    // bounded.
    size_t gameMaterials() const { return games_.size(); }
    size_t imagesKept() const { return images_.size(); }
    // The shader a name has in the .shader files, or null.
    const GameShader* shaderNamed(const std::string& name) const;
    // The programs' cache, whose editText tests use to make a program that
    // does not build.
    GameProgramCache& programs() { return programs_; }

    Texture* lightmapSlot = nullptr;  // the level's; set before surfaceFor
    const float* time = nullptr;      // the shader clock; null: 0
    Vec3 eye;                         // written by the level before each frame

private:
    struct Made {
        std::unique_ptr<LevelSurface> surface;
        GameShader shader;  // what it was made from
        bool implicit = false;
        std::string image;  // the implicit shader's image; empty: the checker
    };
    // A surface's game materials, made but not yet drawn.
    struct Built {
        GameMaterial* game = nullptr;
        GameMaterial* vertexLit = nullptr;
    };
    void readShaders(std::ostream& log);
    void followShaderFiles(std::ostream& log);
    Built build(const Made& made);
    GameMaterial* makeGameMaterial(const GameShader& shader);
    // Empty when `built` may replace the game materials `made` draws with;
    // else why not. `stale`: textures whose files no longer decode.
    std::string unsound(const Built& built, const Made& made, const std::set<Texture*>& stale);
    void dropGameMaterial(GameMaterial* material);
    ReloadCounts rebuildAll(const std::set<Texture*>& stale, std::ostream& log);
    // Frees the programs no game material draws with, and the textures
    // replaced by newer decodings that none draws with.
    void freeUnused();

    TextureManager* textureManager_;    // not owned
    MaterialManager* materialManager_;  // not owned
    bool shadersRead_ = false;
    // The lines of a read made ahead of the first surface, said there.
    std::string heldShaderLines_;
    std::map<std::string, FoundShader> shaders_;  // by lower-case name
    std::vector<std::string> shaderFiles_;
    GameProgramCache programs_;
    GameImageCache images_;
    std::vector<Made> made_;
    std::vector<std::unique_ptr<GameMaterial>> games_;
    std::vector<int32_t> freeIds_;  // of game materials dropped, handed out first
    int32_t nextId_ = 0;
    float zero_ = 0.0f;
};
