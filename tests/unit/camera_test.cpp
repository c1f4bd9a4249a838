#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/camera.h"
#include "client/keybits.h"

namespace {

constexpr float kPi = 3.14159265358979f;

Vec3 position(const Matrix4& m) { return Vec3(m.col[3].x, m.col[3].y, m.col[3].z); }

TEST(Camera, HeldKeysMoveByMoveSpeedTimesDelta) {
    // The identity camera looks along +x with screen right along +y.
    struct Case {
        std::vector<int32_t> held;
        Vec3 expected;
    } cases[] = {
        {{}, Vec3(0, 0, 0)},
        {{'W'}, Vec3(160, 0, 0)},
        {{'S'}, Vec3(-160, 0, 0)},
        {{'W', 'S'}, Vec3(160, 0, 0)},
        {{'D'}, Vec3(0, 160, 0)},
        {{'A'}, Vec3(0, -160, 0)},
        {{'A', 'D'}, Vec3(0, -160, 0)},
        {{'W', 'D'}, Vec3(160, 160, 0)},
        {{'Q', 'E'}, Vec3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        KeyBits keys(9);
        for (int32_t k : c.held) keys.set(k);
        Matrix4 transform;
        moveCamera(transform, keys, 320.0f, 0.5);
        const Vec3 p = position(transform);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.z, c.expected.z);
        EXPECT_EQ(transform.col[3].w, 1.0f);
    }
}

TEST(Camera, MovementFollowsTheCurrentOrientationAndDiagonalsAreRootTwoFaster) {
    KeyBits keys(9);
    keys.set('W');
    keys.set('D');
    Matrix4 transform = rotationZ(0.7f) * rotationY(-0.3f);
    transform.col[3] = Vec4(10, 20, 30, 1);
    moveCamera(transform, keys, 320.0f, 0.25);
    const Vec3 p = position(transform);
    const float dx = p.x - 10, dy = p.y - 20, dz = p.z - 30;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 80.0f * std::sqrt(2.0f), 1e-3f);
    // Forward has a downward part under this pitch; screen right stays level.
    EXPECT_NEAR(dz, 80.0f * transform.col[0].z, 1e-3f);
}

TEST(Camera, MouseLookTurnsRightAndDownAndKeepsThePosition) {
    Matrix4 transform;
    transform.col[3] = Vec4(5, 6, 7, 1);
    CameraAngles angles;
    // 0.002 rad per pixel: a quarter turn right takes pi/2 / 0.002 pixels.
    turnCamera(transform, angles, (kPi / 2) / 0.002f, 0.0f, 0.002f);
    EXPECT_NEAR(transform.col[0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(transform.col[0].y, 1.0f, 1e-5f);  // forward now where screen right was
    EXPECT_EQ(position(transform).x, 5.0f);
    EXPECT_EQ(position(transform).y, 6.0f);
    EXPECT_EQ(position(transform).z, 7.0f);

    // Angles accumulate: moving down tilts forward below the horizon, and a
    // still mouse rebuilds the same orientation.
    turnCamera(transform, angles, 0.0f, 100.0f, 0.002f);
    EXPECT_NEAR(angles.yaw, kPi / 2, 1e-5f);
    EXPECT_NEAR(angles.pitch, 0.2f, 1e-6f);
    EXPECT_LT(transform.col[0].z, 0.0f);
    const Matrix4 before = transform;
    turnCamera(transform, angles, 0.0f, 0.0f, 0.002f);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(transform.data()[k], before.data()[k]);
}


TEST(Camera, AtASpawnItStandsAboveItLookingAlongItsAngle) {
    SpawnPoint spawn;
    spawn.origin = Vec3(10, 20, -40);
    spawn.angle = 90;
    const Matrix4 camera = spawnCamera(spawn, 40);
    EXPECT_FLOAT_EQ(camera.col[3].x, 10);
    EXPECT_FLOAT_EQ(camera.col[3].y, 20);
    EXPECT_FLOAT_EQ(camera.col[3].z, 0);
    // Forward is +y; up stays +z: no pitch.
    EXPECT_NEAR(camera.col[0].x, 0, 1e-6);
    EXPECT_NEAR(camera.col[0].y, 1, 1e-6);
    EXPECT_NEAR(camera.col[0].z, 0, 1e-6);
    EXPECT_FLOAT_EQ(camera.col[2].z, 1);
    // Mouse look carries on from the same heading.
    EXPECT_NEAR(spawnYaw(spawn), kPi / 2, 1e-6f);
}

}  // namespace
