// The events through which the window layer talks to the application.
//
// Messages live on the heap and travel as std::unique_ptr: whoever holds the
// pointer owns the message, so a message is deleted exactly once whether it
// reaches no queue, one queue or several (each extra queue gets a clone).
// Consumers recognise a WindowMessage with dynamic_cast and drop other kinds.
#pragma once

#include <cstdint>
#include <memory>

class Window;

class Message {
public:
    virtual ~Message() = default;
    // A copy for an additional listening queue: each queue owns what it holds.
    virtual std::unique_ptr<Message> clone() const = 0;
};

// Fixed codes: consumers switch on them, and 2 and 4 are never posted.
enum class WindowMessageType : int32_t {
    Resize = 0,
    Close = 1,
    MouseButton = 3,
    KeyDown = 5,
    KeyUp = 6,
};

class WindowMessage : public Message {
public:
    // Bits of `buttons`: the button that went down; a release carries 0.
    static constexpr uint32_t LeftButton = 1;
    static constexpr uint32_t RightButton = 2;
    static constexpr uint32_t MiddleButton = 4;

    WindowMessage(WindowMessageType type, Window* window, int32_t key = 0, uint32_t buttons = 0);
    std::unique_ptr<Message> clone() const override;

    WindowMessageType type;
    Window* window;    // the poster, compared by consumers before a resize; not owned
    int32_t key;       // KeyDown / KeyUp: Windows virtual-key code
    uint32_t buttons;  // MouseButton: one of the bits above, or 0
};
