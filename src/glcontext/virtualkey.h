// Translation of SDL key codes into Windows virtual-key codes, the codes the
// application's key handling is written against.
//
// Letters and digits map to their upper-case ASCII codes, the named keys to
// their VK_ values, the punctuation keys to the VK_OEM codes of a US layout.
// Alt and F10 are Windows "system keys" that never reach the application as
// key messages, so they translate to 0 like every key without a code.
#pragma once

#include <SDL2/SDL_keycode.h>

#include <cstdint>

// 0 when the key is not posted.
int32_t virtualKeyFromSdl(SDL_Keycode key);
