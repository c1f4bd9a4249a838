#include "bsp/patches.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>
#include <vector>

namespace {

// Quadratic Bernstein weights at t.
void weights(float t, float w[3]) {
    const float s = 1.0f - t;
    w[0] = s * s;
    w[1] = 2.0f * s * t;
    w[2] = t * t;
}

// Steps along u for each column of pieces: the most any control row of that
// column needs. A curve between the control rows is a convex blend of them,
// so it bends no more than the most bent one.
std::vector<int32_t> stepsAlongU(const BspVertex* c, int32_t width, int32_t height) {
    std::vector<int32_t> steps(static_cast<size_t>((width - 1) / 2), 1);
    for (int32_t p = 0; p < (width - 1) / 2; ++p) {
        for (int32_t r = 0; r < height; ++r) {
            const BspVertex* row = c + static_cast<size_t>(r) * width + 2 * p;
            steps[p] = std::max(steps[p], quadraticSteps(row[0].position, row[1].position, row[2].position));
        }
    }
    return steps;
}

std::vector<int32_t> stepsAlongV(const BspVertex* c, int32_t width, int32_t height) {
    std::vector<int32_t> steps(static_cast<size_t>((height - 1) / 2), 1);
    for (int32_t p = 0; p < (height - 1) / 2; ++p) {
        for (int32_t col = 0; col < width; ++col) {
            const BspVertex* top = c + static_cast<size_t>(2 * p) * width + col;
            steps[p] = std::max(steps[p], quadraticSteps(top[0].position, top[width].position,
                                                         top[2 * width].position));
        }
    }
    return steps;
}

// For every grid line along one direction: the piece it is evaluated in and
// its parameter there. A line shared by two pieces is taken at the start of
// the later one (weights 1, 0, 0: exactly the shared control points).
struct GridLine {
    int32_t piece;
    float t;
};

std::vector<GridLine> gridLines(const std::vector<int32_t>& steps, int32_t maxSteps) {
    std::vector<GridLine> lines;
    for (size_t p = 0; p < steps.size(); ++p) {
        const int32_t n = std::max(1, std::min(steps[p], maxSteps));
        for (int32_t k = 0; k < n; ++k) {
            lines.push_back({static_cast<int32_t>(p), static_cast<float>(k) / static_cast<float>(n)});
        }
    }
    lines.push_back({static_cast<int32_t>(steps.size()) - 1, 1.0f});
    return lines;
}

BspVertex evaluate(const BspVertex* c, int32_t width, const GridLine& u, const GridLine& v) {
    float wu[3], wv[3];
    weights(u.t, wu);
    weights(v.t, wv);
    float position[3] = {0, 0, 0}, tex[2] = {0, 0}, light[2] = {0, 0}, normal[3] = {0, 0, 0};
    float color[4] = {0, 0, 0, 0};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const BspVertex& p = c[static_cast<size_t>(2 * v.piece + j) * width + 2 * u.piece + i];
            const float w = wu[i] * wv[j];
            for (int k = 0; k < 3; ++k) position[k] += w * p.position[k];
            for (int k = 0; k < 2; ++k) tex[k] += w * p.texCoord[k];
            for (int k = 0; k < 2; ++k) light[k] += w * p.lightmapCoord[k];
            for (int k = 0; k < 3; ++k) normal[k] += w * p.normal[k];
            for (int k = 0; k < 4; ++k) color[k] += w * static_cast<float>(p.color[k]);
        }
    }
    BspVertex out{};
    std::copy(position, position + 3, out.position);
    std::copy(tex, tex + 2, out.texCoord);
    std::copy(light, light + 2, out.lightmapCoord);
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    for (int k = 0; k < 3; ++k) out.normal[k] = length > 0.0f && std::isfinite(length) ? normal[k] / length : normal[k];
    for (int k = 0; k < 4; ++k) {
        out.color[k] = static_cast<uint8_t>(std::min(std::max(color[k] + 0.5f, 0.0f), 255.0f));
    }
    return out;
}

// Whether the grid's u x v runs along the vertex normals, summed over cells.
bool uCrossVAlongNormals(const BspVertex* g, int32_t columns, int32_t rows) {
    double sum = 0.0;
    for (int32_t j = 0; j + 1 < rows; ++j) {
        for (int32_t i = 0; i + 1 < columns; ++i) {
            const BspVertex& a = g[j * columns + i];
            const BspVertex& b = g[j * columns + i + 1];
            const BspVertex& d = g[(j + 1) * columns + i];
            double u[3], v[3];
            for (int k = 0; k < 3; ++k) {
                u[k] = static_cast<double>(b.position[k]) - a.position[k];
                v[k] = static_cast<double>(d.position[k]) - a.position[k];
            }
            const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            for (int k = 0; k < 3; ++k) sum += n[k] * a.normal[k];
        }
    }
    return !(sum < 0.0);
}

// A sound patch waiting for its share of the level budget: its steps as its
// bend asks, and the cap the budget has put on them so far.
struct PatchPlan {
    size_t face = 0;
    const BspVertex* controls = nullptr;
    int32_t width = 0, height = 0;
    std::vector<int32_t> u, v;
    int32_t natural = 1;  // the largest step the bend asks for
    int32_t cap = kPatchMaxSteps;
    bool leftOut = false;

    // Kept with the cap: the heap compares them often, and a long patch has
    // many pieces to sum.
    int64_t vertices = 0, indices = 0;

    static int64_t lines(const std::vector<int32_t>& steps, int32_t cap) {
        int64_t n = 1;
        for (int32_t s : steps) n += std::min(s, cap);
        return n;
    }
    void setCap(int32_t steps) {
        cap = steps;
        const int64_t columns = lines(u, cap), rows = lines(v, cap);
        vertices = columns * rows;
        indices = 6 * (columns - 1) * (rows - 1);
    }
    int32_t largestStep() const {
        int32_t most = 1;
        for (int32_t s : u) most = std::max(most, std::min(s, cap));
        for (int32_t s : v) most = std::max(most, std::min(s, cap));
        return most;
    }
};

// Fits the plans into the budget: the largest patch (most vertices) gets
// half its steps, again and again, until everything fits or every patch is
// at one step per piece; then the largest are left out. Returns the totals.
PatchBudget fitPlans(std::vector<PatchPlan>& plans, PatchBudget budget) {
    PatchBudget total;
    for (const PatchPlan& p : plans) {
        total.vertices += p.vertices;
        total.indices += p.indices;
    }
    const auto over = [&] { return total.vertices > budget.vertices || total.indices > budget.indices; };
    if (!over()) return total;

    // Largest first; the face decides between equals, so the outcome never
    // depends on the heap's order.
    const auto smaller = [&](size_t a, size_t b) {
        const int64_t va = plans[a].vertices, vb = plans[b].vertices;
        return va != vb ? va < vb : plans[a].face > plans[b].face;
    };
    std::vector<size_t> heap;
    for (size_t i = 0; i < plans.size(); ++i) heap.push_back(i);
    std::make_heap(heap.begin(), heap.end(), smaller);
    while (over() && !heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), smaller);
        PatchPlan& p = plans[heap.back()];
        if (p.cap <= 1) {
            // As coarse as a patch gets; only leaving patches out helps now.
            heap.pop_back();
            continue;
        }
        total.vertices -= p.vertices;
        total.indices -= p.indices;
        p.setCap((p.cap + 1) / 2);
        total.vertices += p.vertices;
        total.indices += p.indices;
        std::push_heap(heap.begin(), heap.end(), smaller);
    }
    if (!over()) return total;

    std::vector<size_t> order(plans.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return smaller(b, a); });
    for (size_t i : order) {
        if (!over()) break;
        plans[i].leftOut = true;
        total.vertices -= plans[i].vertices;
        total.indices -= plans[i].indices;
    }
    return total;
}

}  // namespace

int32_t quadraticSteps(const float p0[3], const float p1[3], const float p2[3]) {
    // The curve's middle lies (p0 - 2 p1 + p2) / 4 from its chord's middle;
    // a chord over 1/n of the parameter strays d / n^2 at most.
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double e = (static_cast<double>(p0[k]) - 2.0 * p1[k] + p2[k]) / 4.0;
        d2 += e * e;
    }
    const double needed = std::ceil(std::sqrt(std::sqrt(d2) / kPatchTolerance));
    // Also catches infinities and NaN from damaged control points.
    if (!(needed <= kPatchMaxSteps)) return kPatchMaxSteps;
    return std::max<int32_t>(1, static_cast<int32_t>(needed));
}

int64_t patchTriangleCount(const BspVertex* controls, int32_t width, int32_t height) {
    int64_t columns = 0, rows = 0;
    for (int32_t s : stepsAlongU(controls, width, height)) columns += s;
    for (int32_t s : stepsAlongV(controls, width, height)) rows += s;
    return 2 * columns * rows;
}

PatchSurface tessellatePatch(const BspVertex* controls, int32_t width, int32_t height,
                             TessellatedPatches& out, int32_t maxSteps) {
    const std::vector<GridLine> us = gridLines(stepsAlongU(controls, width, height), maxSteps);
    const std::vector<GridLine> vs = gridLines(stepsAlongV(controls, width, height), maxSteps);
    PatchSurface s;
    s.columns = static_cast<int32_t>(us.size());
    s.rows = static_cast<int32_t>(vs.size());
    s.firstVertex = static_cast<int32_t>(out.vertices.size());
    s.vertexCount = s.columns * s.rows;
    s.firstIndex = static_cast<int32_t>(out.indices.size());
    for (const GridLine& v : vs) {
        for (const GridLine& u : us) out.vertices.push_back(evaluate(controls, width, u, v));
    }
    const bool alongNormals = uCrossVAlongNormals(out.vertices.data() + s.firstVertex, s.columns, s.rows);
    for (int32_t j = 0; j + 1 < s.rows; ++j) {
        for (int32_t i = 0; i + 1 < s.columns; ++i) {
            const uint32_t a = static_cast<uint32_t>(j * s.columns + i), b = a + 1;
            const uint32_t d = a + static_cast<uint32_t>(s.columns), c = d + 1;
            // Clockwise seen from where the normals point.
            const uint32_t tris[2][3] = {{a, alongNormals ? c : b, alongNormals ? b : c},
                                         {a, alongNormals ? d : c, alongNormals ? c : d}};
            for (const auto& t : tris) out.indices.insert(out.indices.end(), t, t + 3);
        }
    }
    s.indexCount = static_cast<int32_t>(out.indices.size()) - s.firstIndex;
    return s;
}

TessellatedPatches tessellatePatches(const std::vector<BspFace>& faces, const std::vector<BspVertex>& vertexes,
                                     PatchBudget budget) {
    TessellatedPatches out;
    out.surfaceOfFace.assign(faces.size(), -1);
    out.damage.budget = budget;
    std::vector<PatchPlan> plans;
    for (size_t f = 0; f < faces.size(); ++f) {
        const BspFace& face = faces[f];
        if (face.type != FACE_PATCH) continue;
        const int32_t width = face.patchSize[0], height = face.patchSize[1];
        if (width < 3 || height < 3) {
            ++out.damage.smallerThan3;
            continue;
        }
        if (width % 2 == 0 || height % 2 == 0) {
            ++out.damage.evenSize;
            continue;
        }
        const int64_t count = static_cast<int64_t>(width) * height;
        if (face.firstVertex < 0 || face.firstVertex + count > static_cast<int64_t>(vertexes.size())) {
            ++out.damage.badVertices;
            continue;
        }
        PatchPlan plan;
        plan.face = f;
        plan.controls = vertexes.data() + face.firstVertex;
        plan.width = width;
        plan.height = height;
        plan.u = stepsAlongU(plan.controls, width, height);
        plan.v = stepsAlongV(plan.controls, width, height);
        plan.setCap(kPatchMaxSteps);
        if (plan.indices / 3 > kPatchTriangleBudget) {
            ++out.damage.overBudget;
            continue;
        }
        // Halving starts from the steps the patch uses, not from the most
        // any patch may use, or the first halvings would change nothing.
        plan.natural = plan.largestStep();
        plan.setCap(plan.natural);
        plans.push_back(std::move(plan));
    }

    // Sized once, so the vectors never grow past what the budget allows.
    const PatchBudget total = fitPlans(plans, budget);
    out.vertices.reserve(static_cast<size_t>(total.vertices));
    out.indices.reserve(static_cast<size_t>(total.indices));
    for (const PatchPlan& plan : plans) {
        if (plan.leftOut) {
            ++out.damage.leftOut;
            continue;
        }
        if (plan.cap < plan.natural) ++out.damage.coarser;
        PatchSurface s = tessellatePatch(plan.controls, plan.width, plan.height, out, plan.cap);
        s.face = static_cast<int32_t>(plan.face);
        out.surfaceOfFace[plan.face] = static_cast<int32_t>(out.surfaces.size());
        out.surfaces.push_back(s);
    }
    return out;
}

void reportPatchDamage(const PatchDamage& d) {
    const struct {
        int count;
        const char* what;
    } lines[] = {
        {d.smallerThan3, "patches with fewer than 3 control points along a side left undrawn"},
        {d.evenSize, "patches with an even number of control points along a side left undrawn"},
        {d.badVertices, "patches with control points outside the vertices left undrawn"},
    };
    for (const auto& l : lines) {
        if (l.count > 0) std::cout << l.count << " " << l.what << std::endl;
    }
    if (d.overBudget > 0) {
        std::cout << d.overBudget << " patches that would need more than " << kPatchTriangleBudget
                  << " triangles left undrawn" << std::endl;
    }
    if (d.coarser > 0 || d.leftOut > 0) {
        std::cout << "Curved surfaces: " << d.coarser << " patches tessellated coarser, " << d.leftOut
                  << " left out (budget " << d.budget.vertices << " vertices, " << d.budget.indices
                  << " indices)" << std::endl;
    }
}
