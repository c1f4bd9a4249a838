// The GLSL programs of the game shaders' passes (gameshaders/shaderprogram.h
// writes their texts): each distinct text is compiled and linked once, so
// shaders of the same structure share one program.
//
// The programs and their shader objects are registered with the material
// manager, which deletes whatever is left of them in its destroy. keepOnly
// deletes (and unregisters) the ones no game material draws with any more,
// so that reloading shader files again and again does not pile up programs.
//
// Order: construct -> program per pass text (GL context current) -> after a
// reload, keepOnly with the programs still drawn with -> the material
// manager's destroy -> delete.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>

#include "gameshaders/shaderprogram.h"

class MaterialManager;
class glShader;
class glShaderObject;

class GameProgramCache {
public:
    // Null: the cache owns its programs and deletes them when it goes.
    explicit GameProgramCache(MaterialManager* materialManager);
    ~GameProgramCache();
    GameProgramCache(const GameProgramCache&) = delete;
    GameProgramCache& operator=(const GameProgramCache&) = delete;

    // The program of a pass's text, compiled and linked at its first call;
    // null when it does not compile or link (its logs are printed, once).
    glShader* program(const GeneratedProgram& text);
    // Deletes every program (and its shader objects) not in `used`; the
    // ones that failed go too, to be tried again when asked for.
    void keepOnly(const std::set<const glShader*>& used);

    // Distinct texts compiled and kept, and the milliseconds compiling and
    // linking have taken since the start.
    size_t size() const { return programs_.size(); }
    double compileMs() const { return compileMs_; }

    // When set, each text passes through it before it is compiled. No sound
    // .shader file gives a program that fails to build on a driver with the
    // usual limits; tests use this to make one.
    std::function<void(GeneratedProgram&)> editText;

private:
    struct Entry {
        glShader* shader = nullptr;  // the material manager's, with its objects
        glShaderObject* objects[2] = {nullptr, nullptr};
        bool sound = false;
        // The sources, which the shader objects point at.
        std::string vertexSource;
        std::string fragmentSource;
    };

    MaterialManager* materialManager_;  // not owned
    // By the two texts; a std::map, so an entry's sources never move.
    std::map<std::string, Entry> programs_;
    double compileMs_ = 0;
};
