// Materials for the textures of a level that have no XML script, built the
// way games look their surfaces up:
//   - the image: the texture's name with ".tga", then ".jpg", in the search
//     path; failing that, the first stage image of the game's .shader files
//     (scripts/*.shader) that name the surface;
//   - the .shader files also say whether the surface is drawn at all
//     (surfaceparm nodraw), and whether it is see-through (surfaceparm trans,
//     or a first stage that blends): such materials are
//     transparent and drawn after the opaque faces; sky surfaces are drawn
//     with their first image, so the sky is no hole;
//   - no image at all: a neutral grey checker, so the geometry stays readable.
// Each material draws its image modulated by the face's lightmap, as the
// bundled lightmapped materials do. One GLSL program, compiled once, serves
// all of them; each keeps its own textures, and each image is decoded once.
//
// The materials are registered with the material manager, which deletes them
// in its destroy; the shared program and its shader objects are handed to the
// manager as well, so no one material's end takes them from the others. One line per material:
//   "Level material: NAME from IMAGE", "Level material: NAME (no image)" or
//   "Level material: NAME (not drawn)".
//
// reloadImages decodes every image again (the workbench's reload): a material
// made from an image draws its new texture only when the image decoded; the
// old texture is then freed. Otherwise it keeps drawing the old one.
//
// Order: construct with the GL context current and both managers initialised
// -> materialFor per texture -> reloadImages ... -> the managers'
// destroy/shutdown.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "renderer/materialreload.h"
#include "renderer/shaderfile.h"

// The vertex shader every level material's program is made from; the
// renderer culls and reorders passes by their faces' boxes only for programs
// whose vertex shader keeps the standard transform, as this one does.
extern const char kLevelMaterialVertexSource[];

class Material;
class MaterialManager;
class TextureManager;
class glShader;
struct Texture;

// The image a texture draws with: the texture's own image, else the stage
// image of its game shader (the first stage image that is a file; as written,
// then with ".tga" and ".jpg" in place of its extension). Empty when there is
// none. Plain search-path lookups.
std::string findTextureImage(const std::string& textureName, const GameShader* shader);

// Every scripts/*.shader of the search path in name order; the first entry of
// a name wins, names compared without regard to case. One line per file that
// has problems, then one per file with skipped keywords (skippedKeywordsLine),
// on log. The files' search-path names go to `files` when given.
std::map<std::string, GameShader> readGameShaderFiles(std::ostream& log,
                                                      std::vector<std::string>* files = nullptr);

class LevelMaterials {
public:
    LevelMaterials(TextureManager* textureManager, MaterialManager* materialManager);
    LevelMaterials(const LevelMaterials&) = delete;
    LevelMaterials& operator=(const LevelMaterials&) = delete;

    // The material of a BSP texture that has no script, registered with the
    // material manager; null when the surface is not drawn.
    Material* materialFor(const std::string& textureName, std::ostream& log);

    // Every image a material was made from, decoded again through the search
    // path and swapped into its materials on success. Counted per material
    // made from an image: reloaded, or failed (the image could not be
    // decoded, or a material using it is bound) and left as it was.
    // Materials drawn with the checker are not counted.
    ReloadCounts reloadImages();
    // The game's .shader files read again, for a level maker editing them: a
    // material whose surface now draws another image (its entry names
    // another stage image, or an image of the texture's own name appeared)
    // draws that one, and one whose see-through flag changed follows it.
    // Whether a surface is drawn at all stays as it was when it was made.
    // Counted per material that changed: reloaded, or failed (the new image
    // could not be decoded, or the material is bound) and left as it was.
    ReloadCounts reloadShaderFiles(std::ostream& log);
    // The search-path names of the images the materials were made from (also
    // those that could not be decoded) and of the game's .shader files read,
    // for watching them.
    std::vector<std::string> sourceFiles() const;

private:
    glShader* program(std::ostream& log);
    Texture* imageTexture(const std::string& image);
    Texture* checkerTexture();

    TextureManager* textureManager_;    // not owned
    MaterialManager* materialManager_;  // not owned
    bool shadersRead_ = false;
    std::map<std::string, GameShader> shaders_;      // by lower-case name
    glShader* program_ = nullptr;  // the material manager's (sharedPrograms)
    bool programTried_ = false;
    std::map<std::string, Texture*> images_;  // decoded once each; null: could not load
    // The materials drawn with each image, by the image's search-path name.
    std::map<std::string, std::vector<Material*>> imageMaterials_;
    Texture* checker_ = nullptr;
    std::vector<std::string> shaderFiles_;     // the .shader files last read
    std::map<std::string, Material*> made_;    // by texture name
    std::map<const Material*, std::string> imageOf_;  // its image; empty: the checker
};
