/*
 * Reads a level's light grid from its lump and turns it into light for a single point and normal.
 * readLightGrid derives the grid's layout from the world's box and accepts the lump only if its
 * size matches. sampleLightGrid blends the cells around a point into ambient, directed and
 * direction, which gridLight combines per vertex. Both reading and sampling use the same 8-byte
 * cell layout with X running fastest.
 */
#include "bsp/lightgrid.h"

#include <cmath>

#include "bsp/leveldata.h"

namespace {

constexpr int kCellBytes = 8;

// The sizes are divisors for both the box and the sampled point, so 0 must not get through.
bool usableSize(const Vec3& size) {
    const float s[3] = {size.x, size.y, size.z};
    for (float v : s)
        if (!std::isfinite(v) || !(v > 0.0f)) return false;
    return true;
}

// The unit vector of the cell's two angle bytes.
Vec3 cellDirection(const uint8_t* cell) {
    // A full turn is 256 steps. Bytes 64 and 0 give phi 90 and theta 0 degrees, the direction (1,
    // 0, 0); phi 0 points straight up whatever theta is.
    const double step = 2.0 * M_PI / 256.0;
    const double phi = cell[6] * step, theta = cell[7] * step;
    return Vec3(static_cast<float>(std::cos(theta) * std::sin(phi)),
                static_cast<float>(std::sin(theta) * std::sin(phi)), static_cast<float>(std::cos(phi)));
}

}  // namespace

LightGrid readLightGrid(const std::vector<uint8_t>& lump, const Box3& worldBox, const Vec3* gridSize,
                        std::ostream& log) {
    LightGrid grid;
    const Vec3 size = gridSize ? *gridSize : Vec3(64.0f, 64.0f, 128.0f);
    if (!usableSize(size)) {
        log << "Light grid: gridsize " << size.x << " " << size.y << " " << size.z
            << " is not three sizes above 0; no light grid" << std::endl;
        return grid;
    }
    const float sizes[3] = {size.x, size.y, size.z};
    bool finiteBox = !worldBox.empty() && !worldBox.everywhere;
    for (int axis = 0; axis < 3 && finiteBox; ++axis)
        finiteBox = std::isfinite(worldBox.lo[axis]) && std::isfinite(worldBox.hi[axis]);
    if (!finiteBox) {
        log << "Light grid: the world's box is empty or not finite; no light grid" << std::endl;
        return grid;
    }
    // In double, and checked before anything becomes an integer: a box or a
    // gridsize from a damaged file may ask for any number of points.
    double counts[3], origin[3];
    double total = 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        // Only grid points inside the box count. A box from -100 to 200 with size 64 gives first
        // -1 and last 3: origin -64 and 5 points, up to 192. A box from 10 to 50 holds no point
        // and comes to a count of 0.
        const double first = std::ceil(worldBox.lo[axis] / sizes[axis]);
        const double last = std::floor(worldBox.hi[axis] / sizes[axis]);
        origin[axis] = sizes[axis] * first;
        counts[axis] = last - first + 1.0;
        total *= counts[axis];
    }
    // A tiny gridsize can push the divisions to infinity and the counts to NaN. Asking for what is
    // acceptable and negating it refuses those too, before the cast to an integer below.
    if (!(counts[0] >= 1.0 && counts[1] >= 1.0 && counts[2] >= 1.0 && total <= double(kMaxLightGridCells))) {
        log << "Light grid: " << counts[0] << " x " << counts[1] << " x " << counts[2]
            << " points over the world cannot be used (1 to " << kMaxLightGridCells
            << " cells); no light grid" << std::endl;
        return grid;
    }
    const size_t cells = static_cast<size_t>(total);
    // The size must match exactly: 5 x 5 x 3 points are 75 cells and need 600 bytes. A mismatch
    // would make the index arithmetic pick the wrong cells or run past the end.
    if (lump.size() != cells * kCellBytes) {
        log << "Light grid: " << lump.size() << " bytes, not 8 x " << cells << " cells (" << counts[0] << " x "
            << counts[1] << " x " << counts[2] << "); no light grid" << std::endl;
        return grid;
    }
    // Set only after the last check, so each earlier return hands back an invalid grid.
    grid.valid = true;
    grid.origin = Vec3(static_cast<float>(origin[0]), static_cast<float>(origin[1]), static_cast<float>(origin[2]));
    grid.cellSize = size;
    for (int axis = 0; axis < 3; ++axis) grid.counts[axis] = static_cast<int32_t>(counts[axis]);
    grid.cells = lump;
    // Brightens the two colours, at bytes 0 and 3 of the cell; bytes 6 and 7 are angles and must
    // keep their values.
    for (size_t at = 0; at < grid.cells.size(); at += kCellBytes) {
        brightenPixel(&grid.cells[at]);
        brightenPixel(&grid.cells[at + 3]);
    }
    return grid;
}

bool sampleLightGrid(const LightGrid& grid, const Vec3& point, Vec3& ambient, Vec3& directed, Vec3& direction) {
    // The fields are open to anyone: a grid whose cells do not match its
    // counts is as good as none.
    int64_t cells = 1;
    // The limit is tested before each multiplication, so the product stays below 2^55 and cannot
    // overflow. Once a count fails, cells is 0 and remains 0.
    for (int32_t count : grid.counts) cells = count > 0 && cells <= kMaxLightGridCells ? cells * count : 0;
    if (!grid.valid || cells == 0 || cells > kMaxLightGridCells ||
        grid.cells.size() != static_cast<size_t>(cells) * kCellBytes)
        return false;
    const float p[3] = {point.x, point.y, point.z};
    const float o[3] = {grid.origin.x, grid.origin.y, grid.origin.z};
    const float s[3] = {grid.cellSize.x, grid.cellSize.y, grid.cellSize.z};
    // The cell at or below the point on each axis and how far toward the
    // next one it lies; outside the grid (or not finite) it is the edge.
    int32_t base[3];
    double frac[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double last = grid.counts[axis] - 1;
        double v = (static_cast<double>(p[axis]) - o[axis]) / s[axis];
        // The negated test also sends NaN to 0, which keeps the cast to an integer defined.
        if (!(v > 0.0)) v = 0.0;
        // With 5 points, a v of 7.4 becomes 4: base is the last point and frac is 0, so the
        // neighbour beyond the edge gets no weight.
        if (v > last) v = last;
        base[axis] = static_cast<int32_t>(std::floor(v));
        frac[axis] = v - base[axis];
    }
    double sum[6] = {0, 0, 0, 0, 0, 0}, dir[3] = {0, 0, 0}, weights = 0.0;
    // Each bit of corner chooses the lower or upper point on one axis: corner 5 is up in X and Z.
    // With fractions 0.25, 0.5 and 0, corner 3 weighs 0.25 x 0.5 x 1 = 0.125, and the eight
    // weights add up to 1.
    for (int corner = 0; corner < 8; ++corner) {
        double weight = 1.0;
        int64_t index = 0, stride = 1;
        bool inside = true;
        for (int axis = 0; axis < 3; ++axis) {
            const bool up = (corner >> axis) & 1;
            const int32_t at = base[axis] + (up ? 1 : 0);
            weight *= up ? frac[axis] : 1.0 - frac[axis];
            inside = inside && at < grid.counts[axis];
            // In a grid of 5 x 4 x 3, cell (2, 1, 1) is 2 + 1 x 5 + 1 x 20 = 27, at byte 216.
            index += at * stride;
            stride *= grid.counts[axis];
        }
        // Must come before the cell is addressed, as the index of a corner outside the grid means
        // another cell or none.
        if (!inside || weight <= 0.0) continue;
        const uint8_t* cell = &grid.cells[static_cast<size_t>(index) * kCellBytes];
        if ((cell[0] | cell[1] | cell[2] | cell[3] | cell[4] | cell[5]) == 0) continue;
        for (int c = 0; c < 6; ++c) sum[c] += weight * cell[c];
        const Vec3 d = cellDirection(cell);
        dir[0] += weight * d.x;
        dir[1] += weight * d.y;
        dir[2] += weight * d.z;
        weights += weight;
    }
    // On false the three outputs are left as the caller had them.
    if (weights <= 0.0) return false;
    // Dividing by the weights used makes up for skipped cells: if one cell of value 255 and weight
    // 0.25 remains, 63.75 / (255 x 0.25) is still 1.
    const double scale = 1.0 / (255.0 * weights);
    ambient = Vec3(static_cast<float>(sum[0] * scale), static_cast<float>(sum[1] * scale),
                   static_cast<float>(sum[2] * scale));
    directed = Vec3(static_cast<float>(sum[3] * scale), static_cast<float>(sum[4] * scale),
                    static_cast<float>(sum[5] * scale));
    // The blend of differing unit vectors is shorter than 1, so it has to be normalised again.
    const double length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // Cells lit from opposite sides cancel out: the light then comes from
    // no side in particular, and straight above is as good as any.
    if (length < 1e-6)
        direction = Vec3(0.0f, 0.0f, 1.0f);
    else
        direction = Vec3(static_cast<float>(dir[0] / length), static_cast<float>(dir[1] / length),
                         static_cast<float>(dir[2] / length));
    return true;
}

Vec3 gridLight(const Vec3& ambient, const Vec3& directed, const Vec3& direction, const Vec3& normal) {
    const float facing = normal.x * direction.x + normal.y * direction.y + normal.z * direction.z;
    // A surface turned away gets the ambient part alone. With ambient 0.2, directed 0.6 and facing
    // 0.5, the result is 0.5.
    const float k = facing > 0.0f ? facing : 0.0f;
    return Vec3(ambient.x + directed.x * k, ambient.y + directed.y * k, ambient.z + directed.z * k);
}
