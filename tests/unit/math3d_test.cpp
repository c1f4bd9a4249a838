/*
 * Checks matrix products, rotations, the rigid inverse and vector scaling against values worked
 * out by hand. Points go through apply, which sums the terms itself instead of using operator*, so
 * a product and its effect on a vector are checked separately. Cases without rounding use a
 * tolerance of 0; those that depend on kPi or on sines and cosines get a small one, since a float
 * cannot hold pi exactly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/math3d.h"

namespace {

constexpr float kPi = 3.14159265358979f;

void expectMatrixNear(const Matrix4& a, const Matrix4& b, float tolerance) {
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(a.data()[k], b.data()[k], tolerance) << "element " << k;
}

Vec4 apply(const Matrix4& m, const Vec4& v) {
    // All four zeros are needed: a default Vec4 has w = 1, which would be added into the last
    // row's sum.
    Vec4 r(0, 0, 0, 0);
    // Indexing from x relies on x, y, z and w lying in memory as four consecutive floats.
    float* out = &r.x;
    const float* in = &v.x;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c) out[row] += m.at(c, row) * in[c];
    return r;
}

Matrix4 translation(float x, float y, float z) {
    Matrix4 m;
    m.col[3] = Vec4(x, y, z, 1);
    return m;
}

TEST(Math3d, DefaultsAreIdentityAndHomogeneousOrigin) {
    const Vec4 v;
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.w, 1.0f);
    const Matrix4 m;
    for (int k = 0; k < 16; ++k) EXPECT_EQ(m.data()[k], k % 5 == 0 ? 1.0f : 0.0f);
}

TEST(Math3d, ProductIsColumnMajorAndIdentityIsNeutral) {
    const Matrix4 a(Vec4(1, 2, 3, 4), Vec4(5, 6, 7, 8), Vec4(9, 10, 11, 12), Vec4(13, 14, 15, 16));
    expectMatrixNear(a * Matrix4(), a, 0.0f);
    expectMatrixNear(Matrix4() * a, a, 0.0f);
    // (A x B) v = A (B v): translate then rotate.
    const Matrix4 ab = rotationZ(kPi / 2) * translation(1, 0, 0);
    // The origin moves to (1, 0, 0) and the quarter turn takes it to (0, 1, 0). Multiplied in the
    // other order it would end at (1, 0, 0).
    const Vec4 p = apply(ab, Vec4(0, 0, 0, 1));
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
}

TEST(Math3d, RotationsTurnTheXAxisAsDocumented) {
    struct Case {
        Matrix4 m;
        Vec4 expected;
    } cases[] = {
        {rotationZ(0), Vec4(1, 0, 0, 0)},
        {rotationY(0), Vec4(1, 0, 0, 0)},
        {rotationZ(kPi / 2), Vec4(0, 1, 0, 0)},
        {rotationY(kPi / 2), Vec4(0, 0, -1, 0)},
    };
    for (const Case& c : cases) {
        const Vec4 r = apply(c.m, Vec4(1, 0, 0, 0));
        EXPECT_NEAR(r.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(r.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(r.z, c.expected.z, 1e-6f);
    }
    expectMatrixNear(rotationZ(0), Matrix4(), 0.0f);
    expectMatrixNear(rotationY(0), Matrix4(), 0.0f);
}

TEST(Math3d, RigidInverseUndoesRotationsWithTranslation) {
    expectMatrixNear(rigidInverse(Matrix4()), Matrix4(), 0.0f);
    expectMatrixNear(rigidInverse(translation(3, -4, 5)), translation(-3, 4, -5), 0.0f);

    const float angles[][2] = {{0.3f, -1.1f}, {2.5f, 0.7f}, {-3.0f, 3.0f}};
    for (const auto& a : angles) {
        Matrix4 m = rotationZ(a[0]) * rotationY(a[1]);
        m.col[3] = Vec4(100.5f, -20.25f, 7.0f, 1.0f);
        expectMatrixNear(rigidInverse(m) * m, Matrix4(), 1e-4f);
    }
}

TEST(Math3d, RigidInverseIgnoresTheFourthRow) {
    Matrix4 m = rotationZ(0.5f);
    m.col[3] = Vec4(1, 2, 3, 1);
    Matrix4 noisy = m;
    noisy.col[0].w = 7;
    noisy.col[1].w = -2;
    noisy.col[2].w = 9;
    noisy.col[3].w = 4;
    // The four w values are the bottom row, so changing them must not alter a single element of
    // the result.
    expectMatrixNear(rigidInverse(noisy), rigidInverse(m), 0.0f);
}

TEST(Math3d, Vec3Scale) {
    const Vec3 v = Vec3(1, -2, 3) * 2.5f;
    EXPECT_EQ(v.x, 2.5f);
    EXPECT_EQ(v.y, -5.0f);
    EXPECT_EQ(v.z, 7.5f);
}

}  // namespace
