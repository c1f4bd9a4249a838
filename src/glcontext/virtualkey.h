// Translation of SDL key codes into Windows virtual-key codes, the codes the
// application's key handling is written against.
//
// Letters and digits map to their upper-case ASCII codes, the named keys to
// their VK_ values, the punctuation keys to the VK_OEM codes of a US layout.
// Alt and F10 are Windows "system keys" that never reach the application as
// key messages, so they translate to 0 like every key without a code.
#pragma once

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_keycode.h>

#include <cstdint>

// 0 when the key is not posted.
int32_t virtualKeyFromSdl(SDL_Keycode key);

// The code a key event posts, 0 for none. A key pressed while Alt is held
// arrives on Windows as a system key, which posts nothing: Alt+Right does not
// change a setting. Key-ups are posted whatever the modifiers, so a key
// released while Alt is held (or the key-ups SDL sends for every held key
// when the window loses the focus) never leaves the key marked as held.
int32_t postedVirtualKey(const SDL_KeyboardEvent& event);
