// trv-bench: the frame time of the level renderer on one level.
//
//   build/trv-bench LEVEL [--game DIR]... [--spawn K] [--frames N] [--warmup N]
//                   [--reference | --grouped] [--all-surfaces] [--no-cull]
//                   [--design-order] [--no-nearest-first] [--compare-order] [--no-mallopt]
//                   [--alternate | --alternate-unculled | --alternate-multipass]
//                   [--multipass] [--count-samples] [--turn DEG] [--spin DEG] [--no-entities]
//                   [--view MODE] [--alternate-view MODE] [--log FILE]
//
// LEVEL and --game as for the viewer: a .bsp file, a .pk3 archive, or a map
// name in the game folders, all read through the viewer's search path, with
// level materials for textures without a script. Run from the project root
// (material scripts are read from data/scripts/).
// It opens the viewer's 800 x 600 window with the viewer's GL state,
// projection and base modelview, loads LEVEL with the viewer's loader, stands
// the camera 40 units above spawn point K (0 by default; the origin when the
// level has none), renders one first frame, the warm-up frames and then N
// timed frames, and prints one line on standard output:
//
//   frames=N median_ms=.. mean_ms=.. faces=.. passes=.. draws=.. load_ms=.. first_frame_ms=..
//   triangles=.. culled=.. sorted=.. cpu_ms=.. programs=.. to_first_frame_ms=.. compile_ms=..
//   gl_errors=..
//
//   view=.. cluster=.. clusters=V/N leaves=.. samples_per_pixel=..
//
// (one line, the fields of the options below after these): first_frame_ms is the first frame alone, to_first_frame_ms
// the time from the start of the load to the end of the first frame
// (glFinish'ed), programs the GLSL programs the materials linked,
// compile_ms the time the game shaders' programs took to compile and link;
// triangles are those sent to GL in the last frame, culled the
// passes not sent because their face lies outside the view frustum, sorted
// the passes gathered by
// state, cpu_ms the median of the CPU's own work per frame (visibility walk,
// culling, gathering; no GL call), gl_errors the GL errors the run raised
// (any makes the exit status 3); then the view mode, the camera's cluster,
// the clusters visible of all, the leaves walked, and the samples of the
// last frame that passed the depth test over the viewport's pixels (an
// occlusion query around the level's draws of that frame: how often each
// pixel was drawn).
//
// Every frame is the viewer's own (frame.h), drawn with the projection the
// viewer gives a named level: no far plane.
// --no-entities leaves out the brush entities a named level draws (to
// measure what they cost). --all-surfaces draws meshes and curved surfaces too, as the viewer does for
// a level it is given; --no-cull sends every pass, as before culling;
// --design-order draws every pass in the schedule's order, merging only
// consecutive ones, where the viewer gathers opaque passes by state;
// --no-nearest-first gathers them without drawing the nearest first.
// --compare-order draws the view once in each order before timing and adds
// pixels_differ=.. (pixels whose colour differs between the two).
//
// A frame is timed from a glFinish to the glFinish after clearing and
// drawing the level; presenting it is not counted. Visibility is that of the
// camera's position. --reference draws with the straightforward path (bind,
// one glDrawElements from client arrays, unbind, per pass); --grouped draws
// the level's own schedule sorted by state, opaque faces regardless of their
// order, with the level's batched path (one draw per state, groups by state
// alone, not nearest first), to show what a plain renderer grouped by state
// needs (its image may differ). Log
// lines of the loader and renderer go to FILE, or nowhere. Like the viewer,
// the bench keeps freed heap memory (heapsettings.h); --no-mallopt leaves
// the C library's defaults, to measure what that setting is worth.
//
// --alternate takes turns frame by frame with the grouped renderer, culled
// as the measured mode is (the fair baseline), in the same process, warm-up
// included, so that both meet the same load from the rest of the machine,
// and adds to the line
//
//   grouped_median_ms=.. ratio=.. cull=on|off grouped_cull=on|off
//
// --alternate-unculled does the same with an unculled grouped renderer.
// ratio being the median, over the turns, of the mode's frame time over the
// grouped renderer's frame just before it. Separate runs on a shared
// machine move by a tenth from one to the next; turns frame by frame, each
// compared with its neighbour, show a difference of a few percent.
//
// --multipass draws faces with game shaders one pass per stage, as the game
// does, instead of folding stages into one pass. --alternate-multipass takes
// turns frame by frame between the two on the same level, the multipass
// frame first, and adds
//
//   multipass_ms=.. ratio=..
//
// multipass_ms being the median multipass frame and ratio the median, over
// the turns, of the one-pass frame over the multipass frame just before it.
//
// --count-samples counts, with an occlusion query around the level's draws,
// the samples that passed the depth test in the last frame, and adds
//
//   samples=..  (and with --alternate: grouped_samples=..)
//
// Two orders of the same faces shade different numbers of fragments: a face
// drawn behind one already drawn fails the depth test.
//
// --view MODE draws in that view mode (renderer/viewmode.h) instead of the
// normal one. --alternate-view MODE takes turns frame by frame between that
// mode and the measured one (normal unless --view says otherwise), the
// view's frame first, and adds
//
//   view_ms=.. ratio=..
//
// view_ms being the median frame of the view and ratio the median, over the
// turns, of the view's frame over the measured mode's frame just after it:
// what the view costs against the frame it stands in for.
//
// --turn DEG turns the camera DEG degrees to the left of the spawn point's
// angle (0 to 360), for more views from one spawn point.
//
// --spin DEG turns the camera a further DEG degrees (0 to 360) before each
// turn of frames, warm-up included, as a user looking around would: no two
// frames see the same view, so every frame is planned anew.
#include <GL/glew.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bsp/bsplevel.h"
#include "bsp/livevalues.h"
#include "bsp/spawnpoints.h"
#include "client/camera.h"
#include "client/fixedglstate.h"
#include "client/frame.h"
#include "client/framestats.h"
#include "client/levelargument.h"
#include "glcontext/sdlglcontext.h"
#include "renderer/glsl.h"
#include "renderer/levelmaterials.h"
#include "renderer/material.h"
#include "renderer/materialmanager.h"
#include "renderer/overdrawtarget.h"
#include "renderer/samplecounter.h"
#include "renderer/texturemanager.h"
#include "renderer/viewmode.h"
#include "system/errorbox.h"
#include "system/heapsettings.h"

namespace {

enum class Mode { Normal, Reference, Grouped };

struct Options {
    std::string level;
    std::vector<std::string> games;
    int spawn = 0;
    int turn = 0;
    double spin = 0;
    int frames = 200;
    int warmup = 20;
    Mode mode = Mode::Normal;
    bool mallopt = true;
    bool allSurfaces = false;
    bool cull = true;
    bool designOrder = false;
    bool nearestFirst = true;
    bool compareOrder = false;
    bool alternate = false;
    bool multipass = false;
    bool entities = true;  // brush entities drawn, as the viewer draws a named level
    bool alternateMultipass = false;
    bool groupedCull = true;
    bool countSamples = false;
    ViewMode view = ViewMode::Normal;
    bool alternateView = false;
    ViewMode alternateViewMode = ViewMode::Normal;
    std::string log = "/dev/null";
};

bool readCount(const char* text, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 1000000) return false;
    out = static_cast<int>(value);
    return true;
}

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--game" && hasValue) {
            o.games.push_back(argv[++i]);
        } else if (arg == "--spawn" && hasValue) {
            if (!readCount(argv[++i], o.spawn)) return false;
        } else if (arg == "--spin" && hasValue) {
            char* end = nullptr;
            o.spin = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(o.spin >= 0 && o.spin <= 360)) return false;
        } else if (arg == "--turn" && hasValue) {
            if (!readCount(argv[++i], o.turn) || o.turn > 360) return false;
        } else if (arg == "--frames" && hasValue) {
            if (!readCount(argv[++i], o.frames) || o.frames == 0) return false;
        } else if (arg == "--warmup" && hasValue) {
            if (!readCount(argv[++i], o.warmup)) return false;
        } else if (arg == "--log" && hasValue) {
            o.log = argv[++i];
        } else if (arg == "--reference") {
            o.mode = Mode::Reference;
        } else if (arg == "--grouped") {
            o.mode = Mode::Grouped;
        } else if (arg == "--all-surfaces") {
            o.allSurfaces = true;
        } else if (arg == "--no-cull") {
            o.cull = false;
        } else if (arg == "--design-order") {
            o.designOrder = true;
        } else if (arg == "--no-nearest-first") {
            o.nearestFirst = false;
        } else if (arg == "--compare-order") {
            o.compareOrder = true;
        } else if (arg == "--alternate-unculled") {
            o.alternate = true;
            o.groupedCull = false;
        } else if (arg == "--count-samples") {
            o.countSamples = true;
        } else if (arg == "--alternate") {
            o.alternate = true;
        } else if (arg == "--no-entities") {
            o.entities = false;
        } else if (arg == "--multipass") {
            o.multipass = true;
        } else if (arg == "--alternate-multipass") {
            o.alternateMultipass = true;
        } else if (arg == "--view" && hasValue) {
            if (!parseViewMode(argv[++i], o.view)) return false;
        } else if (arg == "--alternate-view" && hasValue) {
            if (!parseViewMode(argv[++i], o.alternateViewMode)) return false;
            o.alternateView = true;
        } else if (arg == "--no-mallopt") {
            o.mallopt = false;
        } else if (!arg.empty() && arg[0] != '-' && o.level.empty()) {
            o.level = arg;
        } else {
            return false;
        }
    }
    // One kind of turns at a time.
    const int turns = (o.alternate ? 1 : 0) + (o.alternateMultipass ? 1 : 0) + (o.alternateView ? 1 : 0);
    return !o.level.empty() && turns <= 1;
}

// Standard output and error go to the log from here on; the returned
// descriptors are the original ones, for the result and the bench's errors.
bool redirectLogs(const std::string& log, int& out, int& err) {
    out = dup(STDOUT_FILENO);
    err = dup(STDERR_FILENO);
    const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || file < 0) return false;
    std::fflush(stdout);
    dup2(file, STDOUT_FILENO);
    dup2(file, STDERR_FILENO);
    close(file);
    return true;
}

void writeLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) < 0) std::perror("trv-bench");
}

std::string boxText;
void recordBox(const char* text) { boxText = text; }

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The lower bound the normal renderer is measured against: the level's own
// schedule, opaque faces sorted by material and lightmap, transparent ones
// after them in their order, drawn by the level's batched path.
void renderGrouped(BspLevel& level, const Vec3& viewPoint) {
    level.schedulePasses(viewPoint);
    std::vector<ScheduledFace>& entries = level.schedule.entries;
    const auto opaque = [&](const ScheduledFace& e) { return !(level.faceFacts[e.face] & FACE_TRANSPARENT); };
    const auto opaqueEnd = std::stable_partition(entries.begin(), entries.end(), opaque);
    std::stable_sort(entries.begin(), opaqueEnd, [&](const ScheduledFace& a, const ScheduledFace& b) {
        const BspFace& fa = level.data.faces.records[a.face];
        const BspFace& fb = level.data.faces.records[b.face];
        if (fa.texture != fb.texture) return fa.texture < fb.texture;
        return fa.lightmap < fb.lightmap;
    });
    level.drawSchedule();
}

// The GLSL programs the materials linked: each material's own and those
// several share, each once.
size_t programCount(const MaterialManager& materials) {
    std::set<const glShader*> programs(materials.sharedPrograms.begin(), materials.sharedPrograms.end());
    for (const Material* material : materials.materials)
        if (material->program) programs.insert(material->program);
    return programs.size();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: trv-bench LEVEL [--game DIR]... [--spawn K] [--frames N] [--warmup N] "
                     "[--reference | --grouped] [--all-surfaces] [--no-cull] [--design-order] "
                     "[--no-nearest-first] "
                     "[--compare-order] [--no-mallopt] [--alternate | --alternate-unculled | "
                     "--alternate-multipass | --alternate-view MODE] [--multipass] [--count-samples] [--turn DEG] "
                     "[--spin DEG] [--no-entities] [--view MODE] [--log FILE]\n");
        return 2;
    }
    if (options.mallopt) keepFreedHeapMemory();
    int out = -1, err = -1;
    if (!redirectLogs(options.log, out, err)) {
        std::perror("trv-bench: log");
        return 2;
    }
    setErrorBoxHandler(recordBox);

    CommandLine commandLine;
    commandLine.level = options.level;
    commandLine.games = options.games;
    StartPlan plan;
    std::string problem;
    if (!planStart(commandLine, plan, std::cout, problem)) {
        // A level that is nowhere is left to the loader, which reports it
        // the way it always has (status 1).
        if (problem.rfind("no level ", 0) != 0) {
            writeLine(err, "trv-bench: " + problem);
            return 2;
        }
        plan.levelPath = options.level;
    }
    // load_ms times the load from the file, reading included, as it always
    // has: the bytes the plan read for the start place are not used.
    std::vector<uint8_t>().swap(plan.levelBytes);
    plan.levelRead = false;

    SdlGLContext context;
    context.setUp();
    if (!context.initGL()) {
        writeLine(err, "trv-bench: no window or GL context (is DISPLAY set?)");
        context.releaseGL();
        return 1;
    }

    LiveValues live;
    TextureManager textures;
    MaterialManager materials(&textures, live.uniformSources());
    textures.init();
    materials.init();

    int status = 0;
    {
        BspLevel level(&textures, &materials, live.drawSettings());
        const auto loadStart = std::chrono::steady_clock::now();
        level.options.levelMaterials = plan.levelMaterials;
        level.options.brushEntities = plan.levelMaterials && options.entities;
        level.options.shaderTime = &live.time;
        const bool loaded = level.load(plan.levelPath);
        glFinish();
        const double loadMs = millisecondsSince(loadStart);

        const std::vector<SpawnPoint> spawns = spawnPoints(entityText(level.data.entities));
        if (!loaded) {
            writeLine(err, "trv-bench: " + boxText + " (" + options.level + ")");
            status = 1;
        } else if (!spawns.empty() && static_cast<size_t>(options.spawn) >= spawns.size()) {
            writeLine(err, "trv-bench: no spawn point " + std::to_string(options.spawn) + "; the level has " +
                               std::to_string(spawns.size()));
            status = 2;
        } else {
            if (!spawns.empty()) live.camera = spawnCamera(spawns[static_cast<size_t>(options.spawn)], 40.0f);
            const Vec4 position = live.camera.col[3];
            live.camera = live.camera * rotationZ(static_cast<float>(options.turn) * 3.14159265f / 180.0f);
            live.camera.col[3] = position;
            setFixedGLState();
            setOpenProjection();
            const LevelDrawPath path =
                options.mode == Mode::Reference ? LevelDrawPath::Reference : LevelDrawPath::Batched;
            live.curvedSurfaces = options.allSurfaces;

            // Every frame's samples with --count-samples, the last one's for the
            // figures in any case.
            SampleCounter counter;
            bool countFrame = options.countSamples;
            uint64_t samples[2] = {0, 0};
            OverdrawTarget overdraw;
            std::vector<double> cpuTimes;
            std::vector<uint8_t>* readBack = nullptr;  // a frame's pixels are read into it  // the last frame's: the mode's, the grouped renderer's
            // grouped: a frame of the grouped renderer, whatever the mode;
            // turn: the other renderer's turn beside the mode's frames.
            double toFirstFrameMs = -1;
            const auto frame = [&](bool grouped, bool cull, bool turn, bool multipass, ViewMode view) {
                level.options.viewMode = view;
                level.options.drawPath = grouped ? LevelDrawPath::Batched : path;
                level.options.multipass = multipass;
                level.options.cullByFrustum = cull;
                // The grouped renderer draws its groups by state alone.
                level.options.nearestFirst = !grouped && options.nearestFirst;
                level.options.drawOrder =
                    !grouped && options.designOrder ? LevelDrawOrder::Design : LevelDrawOrder::Sorted;
                ++live.frame;
                FrameScene scene;
                scene.level = &level;
                scene.camera = live.camera;
                if (grouped) scene.drawLevel = renderGrouped;
                scene.overdraw = &overdraw;
                scene.samples = countFrame ? &counter : nullptr;
                glFinish();
                const auto start = std::chrono::steady_clock::now();
                drawFrame(scene);
                glFinish();
                const double ms = millisecondsSince(start);
                if (toFirstFrameMs < 0) toFirstFrameMs = millisecondsSince(loadStart);
                if (!turn) cpuTimes.push_back(level.lastFrame.cpuMs);
                if (countFrame) samples[turn ? 1 : 0] = counter.result();
                live.time = static_cast<float>(live.time + ms / 1000.0);
                if (readBack) {
                    readBack->resize(800 * 600 * 4);
                    glPixelStorei(GL_PACK_ALIGNMENT, 1);
                    glReadBuffer(GL_BACK);
                    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, readBack->data());
                }
                context.swapBuffers();
                context.pumpOneEvent();
                return ms;
            };
            const bool grouped = options.mode == Mode::Grouped;
            // Turns: the grouped renderer's frame first, so that the last
            // frame, whose counts are printed, is the mode's own.
            std::vector<double> times, groupedTimes, multipassTimes, viewTimes;
            const auto turn = [&](bool timed) {
                if (options.spin > 0) {
                    const Vec4 at = live.camera.col[3];
                    live.camera = live.camera * rotationZ(static_cast<float>(options.spin * 3.14159265 / 180.0));
                    live.camera.col[3] = at;
                }
                if (options.alternate) {
                    const double ms =
                        frame(true, options.groupedCull && options.cull, true, options.multipass, options.view);
                    if (timed) groupedTimes.push_back(ms);
                }
                if (options.alternateMultipass) {
                    const double ms = frame(grouped, options.cull, true, true, options.view);
                    if (timed) multipassTimes.push_back(ms);
                }
                if (options.alternateView) {
                    const double ms = frame(grouped, options.cull, true, options.multipass, options.alternateViewMode);
                    if (timed) viewTimes.push_back(ms);
                }
                const double ms =
                    frame(grouped, options.cull, false, options.multipass && !options.alternateMultipass, options.view);
                if (timed) times.push_back(ms);
                return ms;
            };
            long long pixelsDiffer = -1;
            if (options.compareOrder) {
                // One frame in each order, read back before it is shown.
                std::vector<uint8_t> pixels[2];
                const bool designOrder = options.designOrder;
                const float time = live.time;
                const int32_t frameNumber = live.frame;
                for (int k = 0; k < 2; ++k) {
                    // The same moment for both: materials may animate.
                    live.time = time;
                    live.frame = frameNumber;
                    options.designOrder = k == 1;
                    readBack = &pixels[k];
                    frame(grouped, options.cull, false, options.multipass, options.view);
                }
                readBack = nullptr;
                options.designOrder = designOrder;
                pixelsDiffer = 0;
                for (size_t i = 0; i < pixels[0].size(); i += 4)
                    pixelsDiffer += std::memcmp(&pixels[0][i], &pixels[1][i], 3) != 0;
            }
            cpuTimes.clear();
            const double firstMs = turn(false);
            for (int i = 0; i < options.warmup; ++i) turn(false);
            times.reserve(static_cast<size_t>(options.frames));
            groupedTimes.reserve(static_cast<size_t>(options.frames));
            multipassTimes.reserve(static_cast<size_t>(options.frames));
            const size_t warmCpu = cpuTimes.size();
            for (int i = 0; i < options.frames; ++i) {
                countFrame = options.countSamples || i + 1 == options.frames;
                turn(true);
            }
            const std::vector<double> timedCpu(cpuTimes.begin() + static_cast<std::ptrdiff_t>(warmCpu), cpuTimes.end());
            double sum = 0;
            for (double t : times) sum += t;

            const LevelFrameStats& last = level.lastFrame;
            // Every frame drained GL's errors; any at all fails the run.
            const long long glErrors = static_cast<long long>(glErrorCount());
            if (glErrors > 0) status = 3;
            char line[1024];
            int length = std::snprintf(
                line, sizeof line,
                "frames=%d median_ms=%.3f mean_ms=%.3f faces=%d passes=%lld draws=%lld load_ms=%.1f "
                "first_frame_ms=%.1f triangles=%lld culled=%lld sorted=%lld cpu_ms=%.3f programs=%zu "
                "to_first_frame_ms=%.1f compile_ms=%.1f gl_errors=%lld",
                options.frames, median(times), sum / static_cast<double>(times.size()), last.faces,
                static_cast<long long>(last.passes), static_cast<long long>(last.draws), loadMs, firstMs,
                static_cast<long long>(last.triangles - last.culledTriangles), static_cast<long long>(last.culled),
                static_cast<long long>(last.sorted), median(timedCpu), programCount(materials),
                toFirstFrameMs, level.levelMaterialMaker() ? level.levelMaterialMaker()->compileMs() : 0.0, glErrors);
            const ViewFigures figures = viewFigures(level, cameraPosition(live.camera), samples[0], 800 * 600);
            if (length > 0 && static_cast<size_t>(length) < sizeof line) {
                std::snprintf(line + length, sizeof line - static_cast<size_t>(length),
                              " view=%s cluster=%d clusters=%d/%d leaves=%d samples_per_pixel=%.3f",
                              viewModeName(figures.mode), static_cast<int>(figures.cameraCluster),
                              static_cast<int>(figures.visibleClusters), static_cast<int>(figures.clusters),
                              static_cast<int>(figures.leaves), samplesPerPixel(figures.samples, figures.pixels));
                length = static_cast<int>(std::strlen(line));
            }
            if (options.alternate && static_cast<size_t>(length) < sizeof line) {
                std::vector<double> ratios;
                for (size_t i = 0; i < times.size() && i < groupedTimes.size(); ++i)
                    ratios.push_back(times[i] / groupedTimes[i]);
                std::snprintf(line + length, sizeof line - static_cast<size_t>(length),
                              " grouped_median_ms=%.3f ratio=%.3f cull=%s grouped_cull=%s", median(groupedTimes),
                              median(ratios), options.cull ? "on" : "off",
                              options.groupedCull && options.cull ? "on" : "off");
            }
            length = static_cast<int>(std::strlen(line));
            if (options.alternateMultipass && static_cast<size_t>(length) < sizeof line) {
                std::vector<double> ratios;
                for (size_t i = 0; i < times.size() && i < multipassTimes.size(); ++i)
                    ratios.push_back(times[i] / multipassTimes[i]);
                std::snprintf(line + length, sizeof line - static_cast<size_t>(length),
                              " multipass_ms=%.3f ratio=%.3f", median(multipassTimes), median(ratios));
                length = static_cast<int>(std::strlen(line));
            }
            if (pixelsDiffer >= 0 && static_cast<size_t>(length) < sizeof line) {
                std::snprintf(line + length, sizeof line - static_cast<size_t>(length), " pixels_differ=%lld",
                              pixelsDiffer);
                length = static_cast<int>(std::strlen(line));
            }
            if (options.countSamples && static_cast<size_t>(length) < sizeof line) {
                std::snprintf(line + length, sizeof line - static_cast<size_t>(length),
                              options.alternate ? " samples=%llu grouped_samples=%llu" : " samples=%llu",
                              static_cast<unsigned long long>(samples[0]), static_cast<unsigned long long>(samples[1]));
                length = static_cast<int>(std::strlen(line));
            }
            if (options.alternateView && static_cast<size_t>(length) < sizeof line) {
                std::vector<double> ratios;
                for (size_t i = 0; i < times.size() && i < viewTimes.size(); ++i)
                    ratios.push_back(viewTimes[i] / times[i]);
                std::snprintf(line + length, sizeof line - static_cast<size_t>(length), " view_ms=%.3f ratio=%.3f",
                              median(viewTimes), median(ratios));
            }
            counter.release();
            overdraw.release();
            writeLine(out, line);
        }
    }
    materials.destroy();
    textures.shutdown();
    context.releaseGL();
    return status;
}
