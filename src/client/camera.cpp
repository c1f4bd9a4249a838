#include "client/camera.h"

#include <cmath>

namespace {

constexpr int32_t kW = 'W';
constexpr int32_t kA = 'A';
constexpr int32_t kS = 'S';
constexpr int32_t kD = 'D';
constexpr double kPi = 3.14159265358979323846;

// Moves the position (column 3) by step along one of the axis columns.
void stepAlong(Matrix4& m, int column, float step) {
    m.col[3].x += step * m.col[column].x;
    m.col[3].y += step * m.col[column].y;
    m.col[3].z += step * m.col[column].z;
}

// Degrees to radians as a player start's angle is turned, so that a
// placement with the same yaw gives the same transform to the last bit.
float radians(float degrees) { return degrees * static_cast<float>(kPi / 180.0); }

// Into [low, low + 360).
float wrapDegrees(double degrees, double low) {
    double wrapped = std::fmod(degrees - low, 360.0);
    if (wrapped < 0.0) wrapped += 360.0;
    // Just short of a whole turn, the sum or the float rounds to the turn itself.
    const float result = static_cast<float>(wrapped + low);
    return result >= static_cast<float>(low + 360.0) ? static_cast<float>(low) : result;
}

}  // namespace

void moveCamera(Matrix4& transform, const KeyBits& keys, float moveSpeed, double delta) {
    const float step = static_cast<float>(moveSpeed * delta);
    if (keys.test(kW)) {
        stepAlong(transform, 0, step);
    } else if (keys.test(kS)) {
        stepAlong(transform, 0, -step);
    }
    if (keys.test(kA)) {
        stepAlong(transform, 1, -step);
    } else if (keys.test(kD)) {
        stepAlong(transform, 1, step);
    }
}

void turnCamera(Matrix4& transform, CameraAngles& angles, float dx, float dy, float sensitivity) {
    angles.yaw += sensitivity * dx;
    angles.pitch += sensitivity * dy;
    const Vec4 position = transform.col[3];
    transform = rotationZ(angles.yaw) * rotationY(angles.pitch);
    transform.col[3] = position;
}

float spawnYaw(const SpawnPoint& spawn) { return radians(spawn.angle); }

Matrix4 spawnCamera(const SpawnPoint& spawn, float height) {
    Matrix4 camera = rotationZ(spawnYaw(spawn));
    camera.col[3] = Vec4(spawn.origin.x, spawn.origin.y, spawn.origin.z + height, 1.0f);
    return camera;
}

CameraAngles placedAngles(const CameraPlacement& placement) {
    CameraAngles angles;
    angles.yaw = radians(placement.yaw);
    angles.pitch = radians(-placement.pitch);
    return angles;
}

Matrix4 placedCamera(const CameraPlacement& placement) {
    const CameraAngles angles = placedAngles(placement);
    Matrix4 camera = rotationZ(angles.yaw) * rotationY(angles.pitch);
    camera.col[3] = Vec4(placement.x, placement.y, placement.z, 1.0f);
    return camera;
}

CameraPlacement cameraPlacement(const Matrix4& transform, const CameraAngles& angles) {
    const double toDegrees = 180.0 / kPi;
    CameraPlacement placement;
    placement.x = transform.col[3].x;
    placement.y = transform.col[3].y;
    placement.z = transform.col[3].z;
    placement.yaw = wrapDegrees(angles.yaw * toDegrees, 0.0);
    placement.pitch = wrapDegrees(-angles.pitch * toDegrees, -180.0);
    return placement;
}
