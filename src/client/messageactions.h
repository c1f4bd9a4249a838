// What the frame loop does with each message it pops from its queue.
//
// Resize prints "resize" (and asks for the viewport to follow when the
// message comes from our own window), Close prints "Window Closed" and stops
// the loop, MouseButton, KeyDown and KeyUp go to the input handlers. Other
// types and other kinds of message have no effect. The caller deletes the
// message afterwards, whatever it was.
#pragma once

#include <ostream>

#include "client/input.h"
#include "system/message.h"

class Window;

enum class MessageEffect {
    None,
    // Set the GL viewport to the window's current width and height.
    FollowWindowSize,
};

MessageEffect applyMessage(const Message& message, const Window* ownWindow, const InputTargets& targets,
                           std::ostream& out);
