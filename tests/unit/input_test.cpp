/*
 * Tests that feed key codes and window messages to the input code and compare the resulting state
 * and printed text with expected values. A Fixture owns the state, and its targets() lends that
 * state to onKeyDown, onKeyUp and applyMessage, which change it in place and print to the
 * fixture's stream. The first tests call the key functions directly; the later ones send messages
 * through applyMessage and mostly check the MessageEffect it returns as well. Every table row gets
 * a new Fixture, so state builds up within a row but does not leak into the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/input.h"
#include "client/keybits.h"
#include "client/messageactions.h"
#include "glcontext/sdlglcontext.h"
#include "system/message.h"

namespace {

constexpr int32_t kEscape = 27, kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39, kDown = 40;
constexpr int32_t kF1 = 112, kF2 = 113;

// The values the frame loop starts with, and a log of what was printed.
struct Fixture {
    // The tests expect codes 0 to 287 to be stored, and 9 * 32 = 288, so each of the nine units
    // covers 32 keys. The 288 used in the tests has to follow if this size changes.
    KeyBits keys{9};
    bool running = true;
    int32_t divisions = 2;
    float refraction = 1.0f;
    float turbulence = 0.0f;
    bool wireframe = false;
    bool mouseCapture = false;
    bool curvedSurfaces = false;
    std::ostringstream out;

    // The result refers to the fixture's own fields, so changes made through a temporary
    // InputTargets are still there after the call. The fixture must outlive it.
    InputTargets targets() {
        return InputTargets{keys, running, divisions, refraction, turbulence, wireframe, mouseCapture, curvedSurfaces};
    }
};

TEST(Input, KeyDownStepsValuesAndPrintsThem) {
    // The keys are pressed in order, and the other members give the state after the last press.
    // Rows that leave out the final value expect curved surfaces to be off.
    struct Case {
        std::vector<int32_t> keys;
        std::string printed;
        int32_t divisions;
        float refraction;
        float turbulence;
        bool wireframe;
        bool running;
        bool curvedSurfaces = false;
    } cases[] = {
        {{kRight}, "Divisions 3\n", 3, 1.0f, 0.0f, false, true},
        {{kLeft, kLeft, kLeft}, "Divisions 1\nDivisions 0\nDivisions -1\n", -1, 1.0f, 0.0f, false, true},
        {{kUp}, "Refraction 1.125\n", 2, 1.125f, 0.0f, false, true},
        {{kDown, kDown}, "Refraction 0.875\nRefraction 0.75\n", 2, 0.75f, 0.0f, false, true},
        {{kHome}, "Turbulence 0.125\n", 2, 1.0f, 0.125f, false, true},
        {{kEnd}, "Turbulence -0.125\n", 2, 1.0f, -0.125f, false, true},
        {{kF1}, "", 2, 1.0f, 0.0f, true, true},
        {{kF1, kF1}, "", 2, 1.0f, 0.0f, false, true},
        {{kEscape}, "", 2, 1.0f, 0.0f, false, false},
        {{kF2}, "Curved surfaces on\n", 2, 1.0f, 0.0f, false, true, true},
        {{kF2, kF2}, "Curved surfaces on\nCurved surfaces off\n", 2, 1.0f, 0.0f, false, true, false},
        {{kF1, kF2}, "Curved surfaces on\n", 2, 1.0f, 0.0f, true, true, true},
        {{'W', 'Q', 300, -1}, "", 2, 1.0f, 0.0f, false, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        // The steps add up across presses: two kDown presses take refraction from 1.0 to 0.875 and
        // then 0.75, printing a line each time.
        for (int32_t key : c.keys) onKeyDown(f.targets(), key, f.out);
        SCOPED_TRACE(f.out.str());
        EXPECT_EQ(f.out.str(), c.printed);
        EXPECT_EQ(f.divisions, c.divisions);
        // Exact comparison is sound here because steps of 0.125 have exact binary values.
        EXPECT_EQ(f.refraction, c.refraction);
        EXPECT_EQ(f.turbulence, c.turbulence);
        EXPECT_EQ(f.wireframe, c.wireframe);
        EXPECT_EQ(f.running, c.running);
        EXPECT_EQ(f.curvedSurfaces, c.curvedSurfaces);
        // The key bit is set whether or not the key has an action, so 'W' and 'Q' read as down.
        // 300 and -1 lie outside the 288 codes and must read as up.
        for (int32_t key : c.keys) EXPECT_EQ(f.keys.test(key), key >= 0 && key < 288) << key;
    }
}

TEST(Input, KeyBitsTrackPressAndReleaseAndIgnoreCodesOutsideTheArray) {
    Fixture f;
    onKeyDown(f.targets(), 'W', f.out);
    onKeyDown(f.targets(), 255, f.out);
    onKeyUp(f.targets(), 'S');  // never pressed: nothing changes
    EXPECT_TRUE(f.keys.test('W'));
    EXPECT_TRUE(f.keys.test(255));
    EXPECT_FALSE(f.keys.test('S'));
    onKeyUp(f.targets(), 'W');
    EXPECT_FALSE(f.keys.test('W'));
    EXPECT_TRUE(f.keys.test(255));
    // 288 is the first code past the end, and the other two are far outside on either side.
    // Setting one must not make it read as pressed.
    for (int32_t outside : {-1, 288, 1 << 30}) {
        f.keys.set(outside);
        f.keys.clear(outside);
        EXPECT_FALSE(f.keys.test(outside));
    }
    // One unit covers codes 0 to 31, so the bit for 255, still set until now, falls outside and
    // reads as released.
    f.keys.resize(1);
    EXPECT_FALSE(f.keys.test(255));
}

TEST(MessageActions, EachMessageTypeHasItsEffect) {
    Window own;
    Window other;
    // A row describes one message and what it should cause. A resize prints its line for either
    // window, but only one for the own window asks to follow the size. Of the mouse buttons, only
    // the left one turns capture on.
    struct Case {
        WindowMessageType type;
        Window* window;
        int32_t key;
        uint32_t buttons;
        MessageEffect effect;
        std::string printed;
        bool running;
        bool capture;
    } cases[] = {
        {WindowMessageType::Resize, &own, 0, 0, MessageEffect::FollowWindowSize, "resize\n", true, false},
        {WindowMessageType::Resize, &other, 0, 0, MessageEffect::None, "resize\n", true, false},
        {WindowMessageType::Close, &own, 0, 0, MessageEffect::None, "Window Closed\n", false, false},
        {WindowMessageType::MouseButton, &own, 0, WindowMessage::LeftButton, MessageEffect::None,
         "Mouse Capture: true\n", true, true},
        {WindowMessageType::MouseButton, &own, 0, 0, MessageEffect::None, "", true, false},
        {WindowMessageType::MouseButton, &own, 0, WindowMessage::RightButton, MessageEffect::None, "", true, false},
        {WindowMessageType::MouseButton, &own, 0, WindowMessage::MiddleButton, MessageEffect::None, "", true, false},
        {WindowMessageType::KeyDown, &own, kRight, 0, MessageEffect::None, "Divisions 3\n", true, false},
        {WindowMessageType::KeyDown, &own, kEscape, 0, MessageEffect::None, "", false, false},
        {static_cast<WindowMessageType>(2), &own, 0, 0, MessageEffect::None, "", true, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        const WindowMessage message(c.type, c.window, c.key, c.buttons);
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(applyMessage(message, &own, f.targets(), f.out), c.effect);
        EXPECT_EQ(f.out.str(), c.printed);
        EXPECT_EQ(f.running, c.running);
        EXPECT_EQ(f.mouseCapture, c.capture);
    }
}

TEST(MessageActions, LeftClicksToggleCaptureAndKeyUpClearsTheBit) {
    Window own;
    Fixture f;
    // The same message is applied twice to one fixture, so the second click finds capture on and
    // turns it off again.
    const WindowMessage click(WindowMessageType::MouseButton, &own, 0, WindowMessage::LeftButton);
    applyMessage(click, &own, f.targets(), f.out);
    applyMessage(click, &own, f.targets(), f.out);
    EXPECT_EQ(f.out.str(), "Mouse Capture: true\nMouse Capture: false\n");

    applyMessage(WindowMessage(WindowMessageType::KeyDown, &own, 'D'), &own, f.targets(), f.out);
    EXPECT_TRUE(f.keys.test('D'));
    applyMessage(WindowMessage(WindowMessageType::KeyUp, &own, 'D'), &own, f.targets(), f.out);
    EXPECT_FALSE(f.keys.test('D'));
}

TEST(MessageActions, OtherKindsOfMessageAreIgnored) {
    // Derives straight from Message, so applyMessage receives something that is not a
    // WindowMessage and has to leave the state alone. It has no fields, so clone() can return a
    // newly made object.
    struct Foreign : Message {
        std::unique_ptr<Message> clone() const override { return std::make_unique<Foreign>(); }
    };
    Window own;
    Fixture f;
    EXPECT_EQ(applyMessage(Foreign(), &own, f.targets(), f.out), MessageEffect::None);
    EXPECT_EQ(f.out.str(), "");
    EXPECT_TRUE(f.running);
}

}  // namespace
