// Integer axis-aligned boxes and flat rectangles: the shapes generated levels
// are built from. Integer corners keep every split, contact and hole exact,
// so the same description always gives the same file.
//
// Sides of a box are numbered 2 * axis + (0 for the low face, 1 for the high
// face): 0 low x, 1 high x, 2 low y, 3 high y, 4 low z, 5 high z.
#pragma once

#include <vector>

struct IntBox {
    int lo[3] = {0, 0, 0};
    int hi[3] = {0, 0, 0};
};

// A rectangle in the plane where coordinate `axis` equals `at`. Its in-plane
// axes are u = uAxis(axis) and v = vAxis(axis), chosen so that u x v points
// along +axis.
struct IntRect {
    int axis = 0;
    int at = 0;
    int lo[2] = {0, 0};  // u, v
    int hi[2] = {0, 0};
};

int uAxis(int axis);
int vAxis(int axis);

IntBox makeBox(int x0, int y0, int z0, int x1, int y1, int z1);

// Overlap with a positive volume (touching boxes do not overlap).
bool volumesOverlap(const IntBox& a, const IntBox& b);
bool boxContains(const IntBox& outer, const IntBox& inner);

IntRect boxSide(const IntBox& box, int side);
// The rectangle where `a`'s side `side` touches `b` with a positive area;
// false when they do not touch there.
bool sideContact(const IntBox& a, int side, const IntBox& b, IntRect& contact);
// The plane of the rectangle passes through the closed box and the two share
// a positive area in that plane.
bool rectTouchesBox(const IntRect& rect, const IntBox& box);

// `whole` without the parts covered by `holes` (rectangles of the same plane),
// as disjoint rectangles: cells between all hole edges, merged along u into
// runs, then runs of equal extent merged along v. Ordered by v, then u.
std::vector<IntRect> subtractRects(const IntRect& whole, const std::vector<IntRect>& holes);

// Cuts a rectangle into pieces at most maxSize long on each in-plane axis,
// counted from its low corner. maxSize <= 0 keeps it whole.
std::vector<IntRect> splitRect(const IntRect& rect, int maxSize);

// Whether the segment from a to b runs inside the union of the boxes along
// its whole length (closed boxes, so running along a wall still counts).
bool segmentInside(const float a[3], const float b[3], const std::vector<IntBox>& boxes);
