/*
 * Turns an SDL key event into the number posted with a key message: a check of the Alt modifier
 * first, then a lookup by key code. Letters and digits are computed by offset, other keys come
 * from a search of a constant table. No state is kept between calls, and SdlGLContext::handleEvent
 * drops an event whose result is 0.
 */
#include "glcontext/virtualkey.h"

namespace {

// Several SDL keys may share one vk (both Shift keys give 16), so the table cannot be read
// backwards.
struct KeyPair {
    SDL_Keycode sdl;
    int32_t vk;
};

// Everything but letters and digits. F10 and Alt are absent on purpose.
constexpr KeyPair kNamedKeys[] = {
    {SDLK_BACKSPACE, 8},     {SDLK_TAB, 9},            {SDLK_RETURN, 13},       {SDLK_KP_ENTER, 13},
    {SDLK_LSHIFT, 16},       {SDLK_RSHIFT, 16},        {SDLK_LCTRL, 17},        {SDLK_RCTRL, 17},
    {SDLK_PAUSE, 19},        {SDLK_CAPSLOCK, 20},      {SDLK_ESCAPE, 27},       {SDLK_SPACE, 32},
    {SDLK_PAGEUP, 33},       {SDLK_PAGEDOWN, 34},      {SDLK_END, 35},          {SDLK_HOME, 36},
    {SDLK_LEFT, 37},         {SDLK_UP, 38},            {SDLK_RIGHT, 39},        {SDLK_DOWN, 40},
    {SDLK_INSERT, 45},       {SDLK_DELETE, 46},        {SDLK_LGUI, 91},         {SDLK_RGUI, 92},
    {SDLK_APPLICATION, 93},  {SDLK_KP_0, 96},          {SDLK_KP_1, 97},         {SDLK_KP_2, 98},
    {SDLK_KP_3, 99},         {SDLK_KP_4, 100},         {SDLK_KP_5, 101},        {SDLK_KP_6, 102},
    {SDLK_KP_7, 103},        {SDLK_KP_8, 104},         {SDLK_KP_9, 105},        {SDLK_KP_MULTIPLY, 106},
    {SDLK_KP_PLUS, 107},     {SDLK_KP_MINUS, 109},     {SDLK_KP_PERIOD, 110},   {SDLK_KP_DIVIDE, 111},
    {SDLK_F1, 112},          {SDLK_F2, 113},           {SDLK_F3, 114},          {SDLK_F4, 115},
    {SDLK_F5, 116},          {SDLK_F6, 117},           {SDLK_F7, 118},          {SDLK_F8, 119},
    {SDLK_F9, 120},          {SDLK_F11, 122},          {SDLK_F12, 123},         {SDLK_NUMLOCKCLEAR, 144},
    {SDLK_SCROLLLOCK, 145},  {SDLK_SEMICOLON, 0xBA},   {SDLK_EQUALS, 0xBB},     {SDLK_COMMA, 0xBC},
    {SDLK_MINUS, 0xBD},      {SDLK_PERIOD, 0xBE},      {SDLK_SLASH, 0xBF},      {SDLK_BACKQUOTE, 0xC0},
    {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC},  {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
};

}  // namespace

int32_t virtualKeyFromSdl(SDL_Keycode key) {
    // SDL reports letters in lower case; Windows codes are the upper-case ones.
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    // Main-row digits only; keypad digits have SDL codes of their own and come from the table:
    // SDLK_5 gives 53, SDLK_KP_5 gives 101.
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    for (const KeyPair& pair : kNamedKeys) {
        if (pair.sdl == key) return pair.vk;
    }
    return 0;
}

int32_t postedVirtualKey(const SDL_KeyboardEvent& event) {
    // KMOD_ALT matches either Alt key. With Alt held, pressing Right gives 0, yet releasing it
    // still gives 39.
    if (event.type == SDL_KEYDOWN && (event.keysym.mod & KMOD_ALT)) return 0;
    return virtualKeyFromSdl(event.keysym.sym);
}
