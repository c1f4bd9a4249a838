/*
 * Turns generated shader texts into linked GL programs, built at most once for each distinct pair
 * of texts while its entry is kept. A request either returns the stored result, failure included,
 * or compiles, links and stores a new entry. With a material manager the programs and objects also
 * go on its lists, and keepOnly takes them off again before deleting them.
 */
#include "renderer/gameprograms.h"

#include <chrono>
#include <iostream>

#include "renderer/glsl.h"
#include "renderer/materialmanager.h"

GameProgramCache::GameProgramCache(MaterialManager* materialManager) : materialManager_(materialManager) {}

// An empty set matches no program, so every entry is deleted.
GameProgramCache::~GameProgramCache() {
    // Registered programs are the material manager's to delete.
    if (!materialManager_) keepOnly({});
}

glShader* GameProgramCache::program(const GeneratedProgram& generated) {
    GeneratedProgram text = generated;
    if (editText) editText(text);
    // The null character keeps the texts apart: "ab" with "c" and "a" with "bc" would otherwise
    // share the key "abc".
    const std::string key = text.vertexSource + '\0' + text.fragmentSource;
    const auto known = programs_.find(key);
    if (known != programs_.end()) return known->second.sound ? known->second.shader : nullptr;

    const auto start = std::chrono::steady_clock::now();
    Entry& entry = programs_[key];
    entry.vertexSource = text.vertexSource;
    entry.fragmentSource = text.fragmentSource;
    entry.shader = new glShader();
    entry.objects[0] = new aVertexShader();
    entry.objects[1] = new aFragmentShader();
    const std::string* sources[2] = {&entry.vertexSource, &entry.fragmentSource};
    entry.sound = true;
    for (int i = 0; i < 2; ++i) {
        glShaderObject* object = entry.objects[i];
        // Lent, not given: the entry's string owns these characters, so the object must not delete
        // them.
        object->source = const_cast<char*>(sources[i]->c_str());
        object->ownsSource = false;
        object->compile();
        if (!object->compiled) {
            entry.sound = false;
            const char* log = object->getCompilerLog();
            std::cout << "Game shader program log:\n" << (log ? log : "") << std::endl;
        }
        // addObject compiles a failed object once more and leaves it out if that fails too; the
        // entry stays unsound either way.
        entry.shader->addObject(object);
        if (materialManager_) materialManager_->shaderObjects.push_back(object);
    }
    if (!entry.shader->link()) {
        entry.sound = false;
        const char* log = entry.shader->getLinkerLog();
        std::cout << "Game shader program log:\n" << (log ? log : "") << std::endl;
    }
    if (materialManager_) materialManager_->sharedPrograms.push_back(entry.shader);
    compileMs_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return entry.sound ? entry.shader : nullptr;
}

void GameProgramCache::keepOnly(const std::set<const glShader*>& used) {
    for (auto it = programs_.begin(); it != programs_.end();) {
        Entry& entry = it->second;
        // Failed entries are dropped even when their program is in the set.
        if (entry.sound && used.count(entry.shader)) {
            ++it;
            continue;
        }
        // The program first: it detaches its objects by handle.
        if (materialManager_) materialManager_->sharedPrograms.remove(entry.shader);
        delete entry.shader;
        for (glShaderObject* object : entry.objects) {
            if (materialManager_) materialManager_->shaderObjects.remove(object);
            delete object;
        }
        it = programs_.erase(it);
    }
}
