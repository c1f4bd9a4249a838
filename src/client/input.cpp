/*
 * Applies key and button messages to the values that InputTargets refers to. The struct holds
 * references, so a const InputTargets still lets these functions change the owner's values, and
 * those must outlive the call.
 */
#include "client/input.h"

#include "system/message.h"

namespace {

constexpr int32_t kEscape = 27;
constexpr int32_t kEnd = 35;
constexpr int32_t kHome = 36;
constexpr int32_t kLeft = 37;
constexpr int32_t kUp = 38;
constexpr int32_t kRight = 39;
constexpr int32_t kDown = 40;
constexpr int32_t kF1 = 112;
constexpr int32_t kF2 = 113;

// The sum is formed in double and stored as float.
void step(float& value, double by) { value = static_cast<float>(value + by); }

}  // namespace

void onKeyDown(const InputTargets& t, int32_t key, std::ostream& out) {
    // Done before the switch, so that keys without an action here are recorded as held too.
    t.keys.set(key);
    switch (key) {
    case kEscape: t.running = false; break;
    // An eighth is exact in binary: from 0.5, a step up to 0.625 and one down come back to 0.5
    // without drift.
    case kEnd: step(t.turbulence, -0.125); out << "Turbulence " << t.turbulence << std::endl; break;
    case kHome: step(t.turbulence, 0.125); out << "Turbulence " << t.turbulence << std::endl; break;
    case kLeft: --t.divisions; out << "Divisions " << t.divisions << std::endl; break;
    case kRight: ++t.divisions; out << "Divisions " << t.divisions << std::endl; break;
    case kUp: step(t.refraction, 0.125); out << "Refraction " << t.refraction << std::endl; break;
    case kDown: step(t.refraction, -0.125); out << "Refraction " << t.refraction << std::endl; break;
    case kF1: t.wireframe = !t.wireframe; break;
    case kF2:
        t.curvedSurfaces = !t.curvedSurfaces;
        out << (t.curvedSurfaces ? "Curved surfaces on" : "Curved surfaces off") << std::endl;
        break;
    default: break;
    }
}

void onKeyUp(const InputTargets& t, int32_t key) { t.keys.clear(key); }

void onMouseButton(const InputTargets& t, uint32_t buttons, std::ostream& out) {
    // The buttons are tested as a mask, so a left press with other bits set still toggles.
    if (!(buttons & WindowMessage::LeftButton)) return;
    t.mouseCapture = !t.mouseCapture;
    out << "Mouse Capture: " << (t.mouseCapture ? "true" : "false") << std::endl;
}
