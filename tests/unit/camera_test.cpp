/*
 * Checks how the camera matrix is moved by keys, turned by the mouse, and set from a spawn point
 * or from five placement numbers. Columns 0 to 2 of the matrix hold forward, screen right and up,
 * and column 3 the position. The orientation also lives in a CameraAngles that turnCamera adds to,
 * so those angles must start from the same spawn or placement as the matrix. The last tests take a
 * camera to its placement, or to text, and back again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/camera.h"
#include "client/keybits.h"

namespace {

constexpr float kPi = 3.14159265358979f;

Vec3 position(const Matrix4& m) { return Vec3(m.col[3].x, m.col[3].y, m.col[3].z); }

TEST(Camera, HeldKeysMoveByMoveSpeedTimesDelta) {
    // The identity camera looks along +x with screen right along +y.
    struct Case {
        // One key covers 320 * 0.5 = 160 units. Opposite keys do not cancel: W wins over S, and A
        // over D.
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
    // Each key adds 320 * 0.25 = 80 units along its own axis and the sum is not normalised, so two
    // keys together cover 80 * sqrt(2), about 113.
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
    // 100 pixels * 0.002 gives 0.2 rad; in CameraAngles a positive pitch looks down.
    EXPECT_NEAR(angles.pitch, 0.2f, 1e-6f);
    EXPECT_LT(transform.col[0].z, 0.0f);
    const Matrix4 before = transform;
    turnCamera(transform, angles, 0.0f, 0.0f, 0.002f);
    // The comparison is exact, so a mouse at rest adds no rounding drift from frame to frame.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(transform.data()[k], before.data()[k]);
}


TEST(Camera, AtASpawnItStandsAboveItLookingAlongItsAngle) {
    SpawnPoint spawn;
    spawn.origin = Vec3(10, 20, -40);
    spawn.angle = 90;
    // The second argument is added to the spawn's height: -40 + 40 puts the camera at z = 0.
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

TEST(Camera, PlacedByNumbersItLooksAsAPlayerStartWithTheSameAngle) {
    for (const float angle : {0.0f, 45.0f, 90.0f, 180.0f, 270.0f, -30.0f, 405.0f}) {
        SCOPED_TRACE(angle);
        SpawnPoint spawn;
        spawn.origin = Vec3(10, -20, 30);
        spawn.angle = angle;
        const Matrix4 atSpawn = spawnCamera(spawn, 40);
        // A placement gives the camera's own height, so the spawn's 30 plus 40 has to be passed as
        // 70.
        const Matrix4 placed = placedCamera(CameraPlacement{10, -20, 70, angle, 0});
        for (int k = 0; k < 16; ++k) EXPECT_EQ(placed.data()[k], atSpawn.data()[k]) << k;
        EXPECT_EQ(placedAngles(CameraPlacement{0, 0, 0, angle, 0}).yaw, spawnYaw(spawn));
    }
}

TEST(Camera, PositivePitchLooksUpAndMouseLookCarriesOnWithoutAJump) {
    const CameraPlacement placement{1, 2, 3, 90, 30};
    Matrix4 transform = placedCamera(placement);
    // Forward along +y, raised by 30 degrees; screen up leans back toward -y.
    EXPECT_NEAR(transform.col[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(transform.col[0].y, std::cos(kPi / 6), 1e-6f);
    EXPECT_NEAR(transform.col[0].z, 0.5f, 1e-6f);
    EXPECT_LT(transform.col[2].y, 0.0f);
    EXPECT_EQ(position(transform).x, 1.0f);
    EXPECT_EQ(position(transform).y, 2.0f);
    EXPECT_EQ(position(transform).z, 3.0f);
    // The first captured frame with a still mouse rebuilds the same matrix.
    CameraAngles angles = placedAngles(placement);
    const Matrix4 before = transform;
    turnCamera(transform, angles, 0.0f, 0.0f, 0.002f);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(transform.data()[k], before.data()[k]) << k;
}

TEST(Camera, ItsPlacementGivesTheSameViewBackWithTheAnglesWithinOneTurn) {
    const struct {
        CameraPlacement placed;
        // Whole turns are taken off until yaw lies in 0 to 360 and pitch in -180 to 180, upper
        // ends excluded: -90 reads back as 270, -200 as 160, and 1000 - 3 * 360 as -80.
        float yaw, pitch;  // as read back, in degrees
    } cases[] = {
        {{120.5f, -64, 88, 90, -15}, 90, -15},
        {{0, 0, 0, 0, 0}, 0, 0},
        {{5, 6, 7, -90, 45}, 270, 45},
        {{5, 6, 7, 450, -200}, 90, 160},
        {{5, 6, 7, 720.5f, 180}, 0.5f, 180},
        {{5, 6, 7, 10, -180}, 10, 180},
        {{5, 6, 7, -1e-5f, 1000}, 0, -80},  // just short of a turn: rounds to 360 itself
    };
    // Apart on the circle: 359.9999 is near 0, and -180 is 180.
    const auto apart = [](float a, float b) { return std::fabs(std::remainder(a - b, 360.0f)); };
    for (const auto& c : cases) {
        SCOPED_TRACE(formatCameraPlacement(c.placed));
        const Matrix4 transform = placedCamera(c.placed);
        const CameraPlacement back = cameraPlacement(transform, placedAngles(c.placed));
        EXPECT_EQ(back.x, c.placed.x);
        EXPECT_EQ(back.y, c.placed.y);
        EXPECT_EQ(back.z, c.placed.z);
        EXPECT_GE(back.yaw, 0.0f);
        // The strict bound matters for the yaw of -1e-5: adding 360 in float gives 360 itself,
        // which must come back as 0.
        EXPECT_LT(back.yaw, 360.0f);
        EXPECT_GE(back.pitch, -180.0f);
        EXPECT_LT(back.pitch, 180.0f);
        EXPECT_LT(apart(back.yaw, c.yaw), 1e-3f) << back.yaw;
        EXPECT_LT(apart(back.pitch, c.pitch), 1e-3f) << back.pitch;
        // The angles may differ by whole turns, so the view is compared through the matrix, with a
        // small tolerance for their rounding.
        const Matrix4 again = placedCamera(back);
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(again.data()[k], transform.data()[k], 1e-5f) << k;
    }
}

TEST(Camera, TheWrittenPlacementOfAFlownCameraReadsBackAsItsView) {
    // Flown and turned by hand: angles well past a whole turn either way.
    KeyBits keys(9);
    keys.set('W');
    keys.set('D');
    Matrix4 transform = placedCamera(CameraPlacement{-300, 250, 40, 30, 10});
    CameraAngles angles = placedAngles(CameraPlacement{-300, 250, 40, 30, 10});
    // Each step adds 517 * 0.002 = 1.034 rad of yaw and takes 0.4 rad off the pitch. Twenty steps
    // give about 20.7 and -8, more than a whole turn of 6.28 in either direction.
    for (int step = 0; step < 20; ++step) {
        turnCamera(transform, angles, 517.0f, -200.0f, 0.002f);
        moveCamera(transform, keys, 320.0f, 0.37);
    }
    ASSERT_GT(angles.yaw, 2 * kPi);
    ASSERT_LT(angles.pitch, -2 * kPi);
    const std::string text = formatCameraPlacement(cameraPlacement(transform, angles));
    SCOPED_TRACE(text);
    CameraPlacement parsed;
    // ASSERT stops the test here, since an unparsed placement would only produce misleading
    // differences below.
    ASSERT_TRUE(parseCameraPlacement(text, parsed));
    const Matrix4 back = placedCamera(parsed);
    // The tolerances leave room for text written to three decimals: up to 0.0005 units off in
    // position, and 0.0005 degrees, about 9e-6 rad, in each angle.
    for (int column = 0; column < 3; ++column) {
        EXPECT_NEAR(back.col[column].x, transform.col[column].x, 1e-4f);
        EXPECT_NEAR(back.col[column].y, transform.col[column].y, 1e-4f);
        EXPECT_NEAR(back.col[column].z, transform.col[column].z, 1e-4f);
    }
    EXPECT_NEAR(back.col[3].x, transform.col[3].x, 1e-3f);
    EXPECT_NEAR(back.col[3].y, transform.col[3].y, 1e-3f);
    EXPECT_NEAR(back.col[3].z, transform.col[3].z, 1e-3f);
}

}  // namespace
