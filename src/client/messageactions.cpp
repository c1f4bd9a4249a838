/*
 * Carries out one queued message as a printed line, an input handler call or a cleared running
 * flag, and returns the one effect left to the caller, the viewport change.
 */
#include "client/messageactions.h"

MessageEffect applyMessage(const Message& message, const Window* ownWindow, const InputTargets& targets,
                           std::ostream& out) {
    const auto* wm = dynamic_cast<const WindowMessage*>(&message);
    if (!wm) return MessageEffect::None;
    switch (wm->type) {
    case WindowMessageType::Resize:
        out << "resize" << std::endl;
        // A resize of another window is still printed but leaves the viewport alone.
        return wm->window == ownWindow ? MessageEffect::FollowWindowSize : MessageEffect::None;
    case WindowMessageType::Close:
        out << "Window Closed" << std::endl;
        targets.running = false;
        break;
    case WindowMessageType::MouseButton: onMouseButton(targets, wm->buttons, out); break;
    case WindowMessageType::KeyDown: onKeyDown(targets, wm->key, out); break;
    case WindowMessageType::KeyUp: onKeyUp(targets, wm->key); break;
    }
    return MessageEffect::None;
}
