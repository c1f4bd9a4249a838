#include "client/camera.h"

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

float spawnYaw(const SpawnPoint& spawn) { return spawn.angle * static_cast<float>(kPi / 180.0); }

Matrix4 spawnCamera(const SpawnPoint& spawn, float height) {
    Matrix4 camera = rotationZ(spawnYaw(spawn));
    camera.col[3] = Vec4(spawn.origin.x, spawn.origin.y, spawn.origin.z + height, 1.0f);
    return camera;
}
