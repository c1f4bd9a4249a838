#include "client/levelargument.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "bsp/compilerfiles.h"
#include "bsp/leveldata.h"
#include "bsp/lumps.h"
#include "bsp/spawnpoints.h"
#include "client/camera.h"
#include "client/installpaths.h"
#include "system/text.h"
#include "system/vfs.h"

namespace {

bool isDiskFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

constexpr float kSpawnHeight = 40.0f;

}  // namespace

bool isArchiveName(const std::string& level) { return endsWithLower(level, ".pk3"); }

std::vector<std::string> archiveMaps(const std::string& archive) {
    std::vector<std::string> maps;
    // An archive may spell the folder in more than one way.
    for (const std::string& folder : vfsListFolder("")) {
        if (lower(folder) != "maps") continue;
        for (const std::string& entry : vfsListFolder(folder)) {
            const std::string name = folder + "/" + entry;
            if (endsWithLower(entry, ".bsp") && vfsRootOf(name) == archive) maps.push_back(name);
        }
    }
    // Name order, without regard to case as everywhere in the search path.
    std::sort(maps.begin(), maps.end(), [](const std::string& a, const std::string& b) {
        const std::string la = lower(a), lb = lower(b);
        return la != lb ? la < lb : a < b;
    });
    return maps;
}

bool resolveLevelArgument(const std::string& level, LevelChoice& choice, std::string& problem) {
    choice = LevelChoice();
    if (isArchiveName(level)) {
        std::vector<std::string> maps = archiveMaps(level);
        if (maps.empty()) {
            problem = "no map (maps/*.bsp) in " + level;
            return false;
        }
        choice.archive = level;
        choice.path = maps.front();
        choice.otherMaps.assign(maps.begin() + 1, maps.end());
        return true;
    }
    std::string found;
    // A name of the search path as given, then a file on disk as given, then
    // the games' own spelling: maps/NAME.bsp.
    if (vfsFileExists(level) && vfsResolve(level, found)) {
        choice.path = level == found ? level : found;
        return true;
    }
    if (isDiskFile(level)) {
        vfsAddNamedFile(level);
        // The files its compiler wrote beside it come with it.
        vfsAddNamedFile(besideLevel(level, ".prt"));
        vfsAddNamedFile(besideLevel(level, ".lin"));
        choice.path = level;
        return true;
    }
    if (level.find('/') == std::string::npos) {
        const std::string name = "maps/" + (endsWithLower(level, ".bsp") ? level : level + ".bsp");
        if (vfsFileExists(name) && vfsResolve(name, found)) {
            choice.path = found;
            return true;
        }
    }
    problem = "no level " + level + " (not a file, nor in the game folders)";
    return false;
}

bool chooseStartPlace(const std::string& entityText, int32_t spawn, bool spawnGiven, StartPlace& place,
                      std::string& problem) {
    place = StartPlace();
    const std::vector<SpawnPoint> spawns = spawnPoints(entityText);
    if (spawns.empty() && !spawnGiven) return true;
    if (spawn < 0 || static_cast<size_t>(spawn) >= spawns.size()) {
        problem = "no spawn point " + std::to_string(spawn) + "; the level has " + std::to_string(spawns.size());
        return false;
    }
    const SpawnPoint& point = spawns[static_cast<size_t>(spawn)];
    place.camera = spawnCamera(point, kSpawnHeight);
    place.yaw = spawnYaw(point);
    return true;
}

namespace {
bool choosePlace(StartPlan& plan, const CommandLine& commandLine, std::string& problem);
}  // namespace

bool planStart(const CommandLine& commandLine, StartPlan& plan, std::ostream& log, std::string& problem) {
    plan = StartPlan();
    std::string error;
    if (!vfsInit(nullptr, error)) {
        problem = "cannot set up the search path: " + error;
        return false;
    }
    // The working directory first: the project's own data/ keeps its meaning.
    char* cwd = getcwd(nullptr, 0);
    const std::string workingDir = cwd ? cwd : ".";
    free(cwd);
    if (!vfsMountFolder(workingDir, error)) {
        problem = "cannot read the working directory: " + error;
        return false;
    }
    // Then the data an installed viewer brings, wherever it is started.
    const std::string installed = installedDataRoot();
    if (!installed.empty() && installed != workingDir && !vfsMountFolder(installed, error))
        log << "Installed data left out: " << installed << ": " << error << std::endl;
    const std::string& level = commandLine.level;
    if (!level.empty() && isArchiveName(level)) {
        if (!isDiskFile(level)) {
            problem = "no archive " + level;
            return false;
        }
        // Ahead of the game folders: a map's own textures come with it.
        if (!vfsMountArchive(level, error)) {
            problem = "cannot open archive " + level + ": " + error;
            return false;
        }
    }
    for (const std::string& game : commandLine.games) {
        if (!vfsAddGameFolder(game, log, error)) {
            problem = "no game folder " + game + ": " + error;
            return false;
        }
    }
    if (!level.empty()) {
        LevelChoice choice;
        if (!resolveLevelArgument(level, choice, problem)) return false;
        plan.levelPath = choice.path;
        plan.archive = choice.archive;
        plan.otherMaps = choice.otherMaps;
    }
    plan.levelMaterials = !level.empty() || !commandLine.games.empty();
    plan.designOrder = commandLine.designOrder;
    plan.multipass = commandLine.multipass;
    plan.timeFixed = commandLine.timeGiven;
    plan.fixedTime = commandLine.time;
    // The bundled level is drawn as it always was (polygons only); a level
    // someone names is shown whole, arches and pipes included.
    plan.curvedSurfaces = !level.empty();
    plan.openProjection = !level.empty();
    plan.placeCamera = !level.empty() || commandLine.spawnGiven;
    if (plan.placeCamera && !choosePlace(plan, commandLine, problem)) return false;
    // Numbers on the command line beat any player start; a --spawn beside
    // them is still checked, as it would be without them.
    if (commandLine.cameraGiven) {
        plan.placeCamera = true;
        plan.place.camera = placedCamera(commandLine.camera);
        const CameraAngles angles = placedAngles(commandLine.camera);
        plan.place.yaw = angles.yaw;
        plan.place.pitch = angles.pitch;
    }
    if (!plan.otherMaps.empty()) {
        log << "Other maps in " << plan.archive << ":";
        for (const std::string& name : plan.otherMaps) log << " " << name;
        log << std::endl;
    }
    return true;
}

namespace {

bool choosePlace(StartPlan& plan, const CommandLine& commandLine, std::string& problem) {
    // Read here for its entity text, since a spawn point the level lacks is
    // a usage error, reported before any window; the bytes are kept for the
    // load.
    const VfsStatus status = vfsReadFile(plan.levelPath, plan.levelBytes);
    if (status != VfsStatus::Ok) {
        plan.levelBytes.clear();
        problem = "cannot read level " + plan.levelPath + ": " + vfsStatusText(status);
        return false;
    }
    plan.levelRead = true;
    Lump<char> entities;
    // Damage is reported once, when the level loads.
    readLump(BspFileBytes{plan.levelBytes.data(), plan.levelBytes.size()}, LUMP_ENTITIES, entities,
             LumpDamage::Silent);
    if (!chooseStartPlace(entityText(entities), commandLine.spawn, commandLine.spawnGiven, plan.place, problem)) {
        problem = plan.levelPath + ": " + problem;
        return false;
    }
    return true;
}

}  // namespace
