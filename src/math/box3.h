// Axis-aligned boxes around what a face draws, for the tests that decide
// what need not be sent to GL (frustum.h) and which faces lie nearest.
#pragma once

// An axis-aligned box; a new one is empty and grows with every point added.
struct Box3 {
    float lo[3];
    float hi[3];
    bool everywhere = false;  // a non-finite point was added: never outside

    Box3();
    bool empty() const { return !everywhere && lo[0] > hi[0]; }
    void add(const float p[3]);
    void add(const Box3& other);
};

// The squared distance from the point to the box; 0 inside it, and for an
// empty box or one that is everywhere (nothing is known of where it lies).
float squaredDistance(const Box3& box, const float p[3]);
