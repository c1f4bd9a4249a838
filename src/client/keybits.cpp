/*
 * Keeps held keys as bits: code 37 is bit 5 of word 1, so two words are needed before it can be
 * held.
 */
#include "client/keybits.h"

#include <cstddef>

void KeyBits::resize(int32_t count) {
    words_.assign(count > 0 ? static_cast<std::size_t>(count) : std::size_t{0}, 0u);
}

void KeyBits::set(int32_t code) {
    if (inRange(code)) words_[code / 32] |= 1u << (code % 32);
}

void KeyBits::clear(int32_t code) {
    if (inRange(code)) words_[code / 32] &= ~(1u << (code % 32));
}

bool KeyBits::test(int32_t code) const {
    return inRange(code) && (words_[code / 32] & (1u << (code % 32))) != 0;
}
