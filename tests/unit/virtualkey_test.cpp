/*
 * Checks how SDL keys become Windows virtual-key codes, first for a bare keycode and then for a
 * whole keyboard event, where the direction and the held modifiers also count. In both, 0 means
 * that nothing is posted. The events are built by hand, so no window or SDL start-up is needed
 * here.
 */
#include <gtest/gtest.h>

#include "glcontext/virtualkey.h"

// Letters expect the upper-case code whatever SDL's own value: SDLK_a is 97 but must give 'A', 65.
// Function keys count up from F1 at 112, so F9 is 112 + 8 = 120, yet F10 gives 0 instead of 121.
// Left and right Shift share 16, and both Ctrl keys share 17.
TEST(VirtualKey, SdlKeysTranslateToWindowsCodes) {
    struct Case {
        SDL_Keycode sdl;
        int32_t vk;
    } cases[] = {
        {SDLK_a, 'A'},        {SDLK_w, 'W'},          {SDLK_z, 'Z'},        {SDLK_0, '0'},
        {SDLK_9, '9'},        {SDLK_F1, 112},         {SDLK_F9, 120},       {SDLK_F11, 122},
        {SDLK_F12, 123},      {SDLK_ESCAPE, 27},      {SDLK_RETURN, 13},    {SDLK_TAB, 9},
        {SDLK_SPACE, 32},     {SDLK_BACKSPACE, 8},    {SDLK_LEFT, 37},      {SDLK_UP, 38},
        {SDLK_RIGHT, 39},     {SDLK_DOWN, 40},        {SDLK_HOME, 36},      {SDLK_END, 35},
        {SDLK_PAGEUP, 33},    {SDLK_PAGEDOWN, 34},    {SDLK_INSERT, 45},    {SDLK_DELETE, 46},
        {SDLK_LSHIFT, 16},    {SDLK_RSHIFT, 16},      {SDLK_LCTRL, 17},     {SDLK_RCTRL, 17},
        {SDLK_KP_0, 96},      {SDLK_KP_5, 101},       {SDLK_KP_9, 105},     {SDLK_SEMICOLON, 0xBA},
        {SDLK_EQUALS, 0xBB},  {SDLK_COMMA, 0xBC},     {SDLK_MINUS, 0xBD},   {SDLK_PERIOD, 0xBE},
        {SDLK_SLASH, 0xBF},   {SDLK_BACKQUOTE, 0xC0}, {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC},
        {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
        // System keys and keys without a code are not posted.
        {SDLK_F10, 0},        {SDLK_LALT, 0},         {SDLK_RALT, 0},       {SDLK_UNKNOWN, 0},
        {SDLK_VOLUMEUP, 0},   {SDLK_F13, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(virtualKeyFromSdl(c.sdl), c.vk) << "SDL keycode " << c.sdl;
}

// Either Alt alone silences a key down, while Shift, Ctrl, Num Lock and Caps Lock leave the code
// unchanged. A release under Alt still posts, so a key pressed before Alt is not left looking
// held. Alt itself gives 0 in both directions because it has no code.
TEST(VirtualKey, WithAltHeldKeyDownsPostNothingAndKeyUpsAlwaysPost) {
    const auto event = [](Uint32 type, SDL_Keycode key, Uint16 mod) {
        // Zeroed first, so fields a case does not set, such as repeat, have a fixed value.
        SDL_KeyboardEvent e = {};
        e.type = type;
        e.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.keysym.sym = key;
        e.keysym.mod = mod;
        return e;
    };
    const struct {
        Uint32 type;
        SDL_Keycode key;
        Uint16 mod;
        int32_t posted;
    } cases[] = {
        {SDL_KEYDOWN, SDLK_RIGHT, KMOD_NONE, 39},
        {SDL_KEYDOWN, SDLK_RIGHT, KMOD_LALT, 0},
        {SDL_KEYDOWN, SDLK_RIGHT, KMOD_RALT, 0},
        {SDL_KEYDOWN, SDLK_w, KMOD_LALT | KMOD_LSHIFT, 0},
        {SDL_KEYDOWN, SDLK_w, KMOD_LSHIFT | KMOD_LCTRL | KMOD_NUM | KMOD_CAPS, 'W'},
        {SDL_KEYUP, SDLK_w, KMOD_LALT, 'W'},
        {SDL_KEYUP, SDLK_RIGHT, KMOD_NONE, 39},
        {SDL_KEYDOWN, SDLK_LALT, KMOD_LALT, 0},
        {SDL_KEYUP, SDLK_LALT, KMOD_NONE, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(postedVirtualKey(event(c.type, c.key, c.mod)), c.posted)
            << (c.type == SDL_KEYDOWN ? "down " : "up ") << c.key << " mod " << c.mod;
}
