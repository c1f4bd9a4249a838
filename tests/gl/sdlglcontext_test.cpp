/*
 * Drives an SDL2-backed GL context object and checks its printed lines, its window geometry and
 * the messages it posts. The fixture registers a MessageQueue as a listener, opens the window,
 * starts GL, and then empties both SDL's event queue and its own, so that a test sees just what it
 * causes. Tests pass hand-built SDL events straight to handleEvent, or push them onto SDL's queue
 * for pumpOneEvent, and drain reduces what was posted to small comparable values. Where no window
 * opens, the fixture skips the test.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "glcontext/sdlglcontext.h"
#include "system/messagequeue.h"

namespace {

// Captures what std::cout receives while it lives.
class CoutCapture {
public:
    CoutCapture() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
    // std::cout must get its own buffer back before buffer_ is destroyed, or later output would go
    // through a dangling pointer.
    ~CoutCapture() { std::cout.rdbuf(old_); }
    // Returns what arrived since the previous call and empties the buffer, which lets one capture
    // check several steps in turn.
    std::string take() {
        std::string text = buffer_.str();
        buffer_.str("");
        return text;
    }

private:
    // Declared before old_ because members are initialised in declaration order, and old_'s
    // initialiser already hands this buffer to std::cout.
    std::ostringstream buffer_;
    std::streambuf* old_;
};

// The comparable part of a window message. key stays 0 except for key messages, and buttons stays
// 0 except for mouse button messages.
struct Posted {
    WindowMessageType type;
    int32_t key;
    uint32_t buttons;
    bool operator==(const Posted& o) const { return type == o.type && key == o.key && buttons == o.buttons; }
};

// gtest picks this overload up when it prints a mismatch between lists of Posted values.
std::ostream& operator<<(std::ostream& os, const Posted& p) {
    return os << "{" << static_cast<int>(p.type) << ", " << p.key << ", " << p.buttons << "}";
}

// Pops until the queue returns null, so the queue is empty afterwards and a second call gives an
// empty list. Each message must also name expectedPoster as its window. A message that is not a
// WindowMessage makes the reference cast throw, which fails the test.
std::vector<Posted> drain(MessageQueue& queue, const Window* expectedPoster) {
    std::vector<Posted> posted;
    while (std::unique_ptr<Message> m = queue.pop()) {
        const auto& wm = dynamic_cast<const WindowMessage&>(*m);
        EXPECT_EQ(wm.window, expectedPoster);
        Posted p{wm.type, 0, 0};
        if (wm.type == WindowMessageType::KeyDown || wm.type == WindowMessageType::KeyUp) p.key = wm.key;
        if (wm.type == WindowMessageType::MouseButton) p.buttons = wm.buttons;
        posted.push_back(p);
    }
    return posted;
}

// A context with its window open and GL current, or a skipped test.
class SdlGLContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registered before the window opens, so messages posted during setup land in the queue
        // and are thrown away by the drain below.
        context.listeners.addListener(&queue);
        {
            // The capture is confined to this block so that std::cout is restored before the
            // assertion that follows it.
            CoutCapture quiet;
            context.setUp();
            // A skip returns from SetUp, but gtest still runs TearDown, so releaseGL also gets
            // called on a context that has no window.
            if (!context.hwnd) GTEST_SKIP() << "no display";
            initLog = quiet.take();
            ready = context.initGL();
            initLog += quiet.take();
        }
        ASSERT_TRUE(ready) << initLog;
        // Pumping first moves pending window system events into SDL's queue, where the flush can
        // discard them. Left there, they could be taken by pumpOneEvent in place of the events a
        // test pushes.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        drain(queue, &context);
    }
    void TearDown() override {
        CoutCapture quiet;
        context.releaseGL();
    }

    SdlGLContext context;
    MessageQueue queue;
    std::string initLog;
    bool ready = false;
};

SDL_Event keyEvent(Uint32 type, SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event buttonEvent(Uint32 type, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    return e;
}

// The windowId matters: the translation test expects a close event carrying another window's id to
// post nothing.
SDL_Event windowEvent(Uint32 windowId, Uint8 what, Sint32 data1 = 0, Sint32 data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId;
    e.window.event = what;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

SDL_Event plainEvent(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

TEST(SdlGLContextWithoutWindow, InitGLStopsAtTheDeviceContextAndReleaseIsSilent) {
    SdlGLContext context;
    MessageQueue queue;
    context.listeners.addListener(&queue);
    CoutCapture capture;
    // setUp was never called, so there is no window to take a device context from. The settings
    // are still printed first, at their defaults.
    EXPECT_FALSE(context.initGL());
    EXPECT_EQ(capture.take(),
              "Win32GL: Init:\n"
              "width: 800 height: 600\n"
              " windowed: 1 colorbits: 16 alphabits: 8 stencilbits: 16 zbits: 16\n"
              "Win32GL: could not get Device Context\n");
    context.releaseGL();
    EXPECT_FALSE(context.pumpOneEvent());
    // Before the window exists its events post nothing.
    context.handleEvent(windowEvent(1, SDL_WINDOWEVENT_CLOSE));
    // The 10 x 10 size must be ignored along with the message, which is why width is still
    // expected to be 800 below.
    context.handleEvent(windowEvent(1, SDL_WINDOWEVENT_SIZE_CHANGED, 10, 10));
    EXPECT_EQ(queue.pop(), nullptr);
    EXPECT_EQ(context.width, 800u);
    EXPECT_EQ(capture.take(), "");
}

TEST_F(SdlGLContextTest, OpensTheWindowWithACurrentContextAndReleasesItWithItsLines) {
    // rfind with position 0 can match just at the start, so this is a prefix test. The text after
    // the prefix is the driver's version and differs between machines.
    EXPECT_EQ(initLog.rfind("Win32GL: Init:\n"
                            "width: 800 height: 600\n"
                            " windowed: 1 colorbits: 16 alphabits: 8 stencilbits: 16 zbits: 16\n"
                            "Win32GL: got Device Context\n"
                            "Win32GL: got PFD format\n"
                            "Win32GL: got Render Context\n"
                            "OpenGL Version: ",
                            0),
              0u)
        << initLog;
    EXPECT_STREQ(SDL_GetWindowTitle(context.hwnd), "TRV:OpenGL");
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(context.hwnd, &x, &y);
    SDL_GetWindowSize(context.hwnd, &w, &h);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);

    // The context is current and GLEW's entry points are loaded.
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    // GLEW declares this as a function pointer that stays null until its loader has run.
    EXPECT_NE(glCreateShader, nullptr);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    // A driver may grant more depth bits than the 16 asked for, so only the lower bound is
    // checked.
    EXPECT_GE(depthBits, 16);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    GLubyte pixel[4] = {};
    // Reading green back from the middle of the window shows that drawing commands really reach
    // its framebuffer.
    glReadPixels(400, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);

    CoutCapture capture;
    context.releaseGL();
    EXPECT_EQ(capture.take(), "Win32GL: Rendering Context Released.\nWin32GL: Device Context Released.\n");
    EXPECT_EQ(context.hglrc, nullptr);
    // A second release finds nothing left to free and prints nothing. TearDown depends on this,
    // since it releases once more after this test.
    context.releaseGL();
    EXPECT_EQ(capture.take(), "");
}

TEST_F(SdlGLContextTest, TranslatesEventsIntoWindowMessages) {
    const Uint32 own = SDL_GetWindowID(context.hwnd);
    const WindowMessageType KeyDown = WindowMessageType::KeyDown, KeyUp = WindowMessageType::KeyUp,
                            Button = WindowMessageType::MouseButton, Close = WindowMessageType::Close;
    // Key codes differ from SDL's: the right arrow arrives as 39 and w as upper-case 'W', and an
    // auto-repeated press posts again. A button press carries the bit of that button alone: right
    // after left gives 2, not 3, and a release gives 0. F10, Alt and the extra mouse button post
    // nothing. SDL_QUIT names no window and still becomes Close.
    struct Case {
        SDL_Event event;
        std::vector<Posted> expected;
    } cases[] = {
        {keyEvent(SDL_KEYDOWN, SDLK_RIGHT), {{KeyDown, 39, 0}}},
        {keyEvent(SDL_KEYDOWN, SDLK_RIGHT, true), {{KeyDown, 39, 0}}},
        {keyEvent(SDL_KEYUP, SDLK_w), {{KeyUp, 'W', 0}}},
        {keyEvent(SDL_KEYDOWN, SDLK_F10), {}},
        {keyEvent(SDL_KEYDOWN, SDLK_LALT), {}},
        {keyEvent(SDL_KEYUP, SDLK_LALT), {}},
        {buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), {{Button, 0, 1}}},
        {buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), {{Button, 0, 2}}},
        {buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE), {{Button, 0, 4}}},
        {buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT), {{Button, 0, 0}}},
        {buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT), {{Button, 0, 0}}},
        {buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1), {}},
        {windowEvent(own, SDL_WINDOWEVENT_CLOSE), {{Close, 0, 0}}},
        {windowEvent(own + 1, SDL_WINDOWEVENT_CLOSE), {}},
        {windowEvent(own, SDL_WINDOWEVENT_FOCUS_GAINED), {}},
        {plainEvent(SDL_QUIT), {{Close, 0, 0}}},
        {plainEvent(SDL_MOUSEMOTION), {}},
        {plainEvent(SDL_USEREVENT), {}},
    };
    // Draining after each event ties a stray message to the case that caused it.
    for (const Case& c : cases) {
        context.handleEvent(c.event);
        EXPECT_EQ(drain(queue, &context), c.expected) << "event type " << c.event.type;
    }
}

TEST_F(SdlGLContextTest, GeometryFollowsMovesAndSizeChangesBeforeResizeIsPosted) {
    const Uint32 own = SDL_GetWindowID(context.hwnd);
    const std::vector<Posted> resize = {{WindowMessageType::Resize, 0, 0}};

    // Negative coordinates must survive, as a window can lie left of or above the desktop origin.
    // A move updates x and y but posts nothing.
    context.handleEvent(windowEvent(own, SDL_WINDOWEVENT_MOVED, -5, -7));
    EXPECT_EQ(context.x, -5);
    EXPECT_EQ(context.y, -7);
    EXPECT_TRUE(drain(queue, &context).empty());

    context.handleEvent(windowEvent(own, SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480));
    EXPECT_EQ(context.width, 640u);
    EXPECT_EQ(context.height, 480u);
    EXPECT_EQ(drain(queue, &context), resize);

    // Minimising counts as a resize to 0 x 0, so code that divides by the height has to allow for
    // zero.
    context.handleEvent(windowEvent(own, SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_EQ(context.width, 0u);
    EXPECT_EQ(context.height, 0u);
    EXPECT_EQ(drain(queue, &context), resize);

    // Restoring reads the real size back from the window.
    context.handleEvent(windowEvent(own, SDL_WINDOWEVENT_RESTORED));
    // The earlier size events were synthetic and never touched the real window, so it is still 800
    // x 600 and not 640 x 480.
    EXPECT_EQ(context.width, 800u);
    EXPECT_EQ(context.height, 600u);
    EXPECT_EQ(drain(queue, &context), resize);
}

TEST_F(SdlGLContextTest, PumpTakesOneEventPerCall) {
    // Two queued events tell a pump that handles one event per call from one that empties the
    // queue: the latter would post both messages at the first call.
    for (int i = 0; i < 2; ++i) {
        SDL_Event quit = plainEvent(SDL_QUIT);
        ASSERT_EQ(SDL_PushEvent(&quit), 1);
    }
    ASSERT_TRUE(context.pumpOneEvent());
    EXPECT_EQ(drain(queue, &context).size(), 1u);
    ASSERT_TRUE(context.pumpOneEvent());
    EXPECT_EQ(drain(queue, &context).size(), 1u);
}

TEST_F(SdlGLContextTest, MouseDeltaIsTheOffsetFromTheCentreAndRecentresTheCursor) {
    // Centre of the 800 x 600 client area at (200, 200).
    SDL_WarpMouseGlobal(600 + 7, 500 - 3);
    // The centre is 200 + 800 / 2 = 600 across and 200 + 600 / 2 = 500 down. A cursor at (607,
    // 497) therefore gives 7 and -3, with y growing downwards. The second call gives zero because
    // the first put the cursor back.
    const MouseOffset first = context.mouseDelta();
    EXPECT_EQ(first.dx, 7.0f);
    EXPECT_EQ(first.dy, -3.0f);
    const MouseOffset second = context.mouseDelta();
    EXPECT_EQ(second.dx, 0.0f);
    EXPECT_EQ(second.dy, 0.0f);
}

}  // namespace
