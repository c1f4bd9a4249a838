/*
 * Turns a level description into the flat list of rectangles to be drawn. Each room side starts as
 * one full rectangle, loses the areas covered by touching rooms and by panels, and what is left is
 * cut to maxFaceSize and textured. Panels are then added whole, and sheets last, cut to the same
 * limit.
 */
#include "levelgen/surfaces.h"

std::vector<Surface> levelSurfaces(const LevelDesc& desc) {
    const int maxSize = desc.params.maxFaceSize;
    std::vector<Surface> out;
    for (size_t r = 0; r < desc.rooms.size(); ++r) {
        const Room& room = desc.rooms[r];
        for (int side = 0; side < 6; ++side) {
            std::vector<IntRect> holes;
            for (size_t other = 0; other < desc.rooms.size(); ++other) {
                IntRect contact;
                if (other != r && sideContact(room.box, side, desc.rooms[other].box, contact)) {
                    holes.push_back(contact);
                }
            }
            const IntRect whole = boxSide(room.box, side);
            for (const Panel& p : desc.panels) {
                if (p.room != static_cast<int>(r) || p.side != side) continue;
                // Starting from a copy of the side keeps the hole in the side's own plane; just
                // the in-plane bounds come from the panel.
                IntRect hole = whole;
                hole.lo[0] = p.lo[0];
                hole.lo[1] = p.lo[1];
                hole.hi[0] = p.hi[0];
                hole.hi[1] = p.hi[1];
                holes.push_back(hole);
            }
            // Counts cuts across all pieces of one side, so a texture pattern carries on past a
            // hole. With a cycle of 3 textures, four cuts take entries 0, 1, 2, 0; with just an
            // alternate texture, cuts 1 and 3 get it.
            int cutIndex = 0;
            for (const IntRect& piece : subtractRects(whole, holes)) {
                for (const IntRect& cut : splitRect(piece, maxSize)) {
                    Surface s;
                    s.rect = cut;
                    s.facing = (side % 2) ? -1 : 1;  // into the room
                    const std::vector<int>& cycle = room.cycle[side];
                    if (!cycle.empty())
                        s.texture = cycle[static_cast<size_t>(cutIndex++) % cycle.size()];
                    else
                        s.texture = room.altTexture[side] >= 0 && cutIndex++ % 2 == 1 ? room.altTexture[side]
                                                                                       : room.texture[side];
                    out.push_back(s);
                }
            }
        }
    }
    for (const Panel& p : desc.panels) {
        Surface s;
        // p.room is used as an index here, so it must name an existing room.
        s.rect = boxSide(desc.rooms[p.room].box, p.side);
        s.rect.lo[0] = p.lo[0];
        s.rect.lo[1] = p.lo[1];
        s.rect.hi[0] = p.hi[0];
        s.rect.hi[1] = p.hi[1];
        s.facing = (p.side % 2) ? -1 : 1;
        s.texture = p.texture;
        s.fitted = true;
        out.push_back(s);
    }
    for (const Sheet& sheet : desc.sheets) {
        for (const IntRect& cut : splitRect(sheet.rect, maxSize)) {
            Surface s;
            s.rect = cut;
            s.facing = sheet.facing;
            s.texture = sheet.texture;
            out.push_back(s);
        }
    }
    return out;
}
