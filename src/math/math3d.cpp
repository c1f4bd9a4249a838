/*
 * Builds and combines column-major transforms for column vectors, so in a * b the matrix b acts on
 * a point first. Angles are radians for the rotations and degrees for the projections, which
 * compute in double and narrow to float only when storing.
 */
#include "math/math3d.h"

#include <cmath>

Vec3 operator*(const Vec3& v, float s) { return Vec3(v.x * s, v.y * s, v.z * s); }

// Written out in full because four default Vec4 columns would each have w = 1, which is not the
// identity.
Matrix4::Matrix4()
    : col{Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, 1, 0), Vec4(0, 0, 0, 1)} {}

Matrix4::Matrix4(const Vec4& c0, const Vec4& c1, const Vec4& c2, const Vec4& c3)
    : col{c0, c1, c2, c3} {}

Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    const float* A = a.data();
    const float* B = b.data();
    float* O = out.data();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            O[4 * c + r] = A[0 * 4 + r] * B[4 * c + 0] + A[1 * 4 + r] * B[4 * c + 1] +
                           A[2 * 4 + r] * B[4 * c + 2] + A[3 * 4 + r] * B[4 * c + 3];
        }
    }
    return out;
}

Matrix4 rigidInverse(const Matrix4& m) {
    const Vec4& a = m.col[0];
    const Vec4& b = m.col[1];
    const Vec4& c = m.col[2];
    const Vec4& t = m.col[3];
    // The rotated translation, one dot product per column. For a quarter turn about z with t = (5,
    // 0, 0), at is 0 and bt is -5, so the inverse translates by (0, 5, 0).
    const float at = a.x * t.x + a.y * t.y + a.z * t.z;
    const float bt = b.x * t.x + b.y * t.y + b.z * t.z;
    const float ct = c.x * t.x + c.y * t.y + c.z * t.z;
    return Matrix4(Vec4(a.x, b.x, c.x, 0), Vec4(a.y, b.y, c.y, 0), Vec4(a.z, b.z, c.z, 0),
                   Vec4(-at, -bt, -ct, 1));
}

Matrix4 rotationZ(float radians) {
    const float s = std::sin(radians);
    const float k = std::cos(radians);
    return Matrix4(Vec4(k, s, 0, 0), Vec4(-s, k, 0, 0), Vec4(0, 0, 1, 0), Vec4(0, 0, 0, 1));
}

Matrix4 rotationY(float radians) {
    const float s = std::sin(radians);
    const float k = std::cos(radians);
    return Matrix4(Vec4(k, 0, -s, 0), Vec4(0, 1, 0, 0), Vec4(s, 0, k, 0), Vec4(0, 0, 0, 1));
}

Matrix4 perspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar) {
    const double half = fovyDegrees / 2 * M_PI / 180;
    const double cotangent = std::cos(half) / std::sin(half);
    // Must not be zero, nor may aspect or the sine above. With zNear 1 and zFar 3, z = -1 lands at
    // depth -1 and z = -3 at 1 after the divide by w.
    const double depth = zFar - zNear;
    return Matrix4(Vec4(static_cast<float>(cotangent / aspect), 0, 0, 0), Vec4(0, static_cast<float>(cotangent), 0, 0),
                   Vec4(0, 0, static_cast<float>(-(zFar + zNear) / depth), -1),
                   Vec4(0, 0, static_cast<float>(-2 * zNear * zFar / depth), 0));
}

Matrix4 openPerspectiveMatrix(double fovyDegrees, double aspect, double zNear) {
    const double half = fovyDegrees / 2 * M_PI / 180;
    const double cotangent = std::cos(half) / std::sin(half);
    // With zNear 1, a point 4 ahead gets clip z 2 and w 4, so 0.5 after the divide.
    return Matrix4(Vec4(static_cast<float>(cotangent / aspect), 0, 0, 0), Vec4(0, static_cast<float>(cotangent), 0, 0),
                   Vec4(0, 0, -1, -1), Vec4(0, 0, static_cast<float>(-2 * zNear), 0));
}
