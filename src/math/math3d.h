// Value types for positions and transforms, laid out so that a pointer to
// them can be handed straight to the GL matrix and uniform calls.
//
// Matrix4 is column-major: element k is row k % 4 of column k / 4, column 3
// holds the translation. Nothing here allocates or branches; every operation
// returns a new value and leaves its operands alone.
#pragma once

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vec3() = default;
    Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

Vec3 operator*(const Vec3& v, float s);

struct Vec4 {
    // The default is the homogeneous point at the origin, not all zeros.
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    Vec4() = default;
    Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

struct Matrix4 {
    Vec4 col[4];

    // Identity.
    Matrix4();
    Matrix4(const Vec4& c0, const Vec4& c1, const Vec4& c2, const Vec4& c3);

    // Sixteen contiguous floats for glLoadMatrixf / glMultMatrixf.
    const float* data() const { return &col[0].x; }
    float* data() { return &col[0].x; }

    // Element in column c, row r.
    float at(int c, int r) const { return data()[4 * c + r]; }
};

static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 must be three packed floats");
static_assert(sizeof(Vec4) == 4 * sizeof(float), "Vec4 must be four packed floats");
static_assert(sizeof(Matrix4) == 16 * sizeof(float), "Matrix4 must be sixteen packed floats");

Matrix4 operator*(const Matrix4& a, const Matrix4& b);

// Inverse of a rotation-plus-translation: transposed rotation, rotated -t.
// The fourth row of m is ignored; the result is exact only for orthonormal
// rotation blocks.
Matrix4 rigidInverse(const Matrix4& m);

// Rotation about +z; positive angles turn +x towards +y.
Matrix4 rotationZ(float radians);
// Rotation about +y; positive angles turn +x towards -z.
Matrix4 rotationY(float radians);


// The matrix gluPerspective multiplies on (fovy in degrees).
Matrix4 perspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar);
// Its limit as zFar grows without bound: no far plane. Depth still spreads
// as 1 - zNear / distance, so precision within a finite far plane's reach is
// what that plane gave, and a point at any finite distance ahead lies inside
// the clip volume (clip z is clip w - 2 zNear).
Matrix4 openPerspectiveMatrix(double fovyDegrees, double aspect, double zNear);
