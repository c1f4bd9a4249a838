#include "bsp/patches.h"

#include <algorithm>
#include <cmath>
#include <iostream>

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

std::vector<GridLine> gridLines(const std::vector<int32_t>& steps) {
    std::vector<GridLine> lines;
    for (size_t p = 0; p < steps.size(); ++p) {
        for (int32_t k = 0; k < steps[p]; ++k) {
            lines.push_back({static_cast<int32_t>(p), static_cast<float>(k) / static_cast<float>(steps[p])});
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
                             TessellatedPatches& out) {
    const std::vector<GridLine> us = gridLines(stepsAlongU(controls, width, height));
    const std::vector<GridLine> vs = gridLines(stepsAlongV(controls, width, height));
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

TessellatedPatches tessellatePatches(const std::vector<BspFace>& faces,
                                     const std::vector<BspVertex>& vertexes) {
    TessellatedPatches out;
    out.surfaceOfFace.assign(faces.size(), -1);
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
        const BspVertex* controls = vertexes.data() + face.firstVertex;
        if (patchTriangleCount(controls, width, height) > kPatchTriangleBudget) {
            ++out.damage.overBudget;
            continue;
        }
        PatchSurface s = tessellatePatch(controls, width, height, out);
        s.face = static_cast<int32_t>(f);
        out.surfaceOfFace[f] = static_cast<int32_t>(out.surfaces.size());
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
}
