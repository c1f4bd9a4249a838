/*
 * Builds window messages and copies them; a clone keeps the same unowned window pointer.
 */
#include "system/message.h"

WindowMessage::WindowMessage(WindowMessageType type_, Window* window_, int32_t key_, uint32_t buttons_)
    : type(type_), window(window_), key(key_), buttons(buttons_) {}

std::unique_ptr<Message> WindowMessage::clone() const {
    return std::make_unique<WindowMessage>(*this);
}
