#include "system/listenerlist.h"

#include <iterator>

void ListenerList::addListener(MessageQueue* queue) {
    if (!queue) return;
    std::lock_guard<std::mutex> lock(listenerLock_);
    queues_.push_back(queue);
    soleListener_ = queues_.size() == 1 ? queue : nullptr;
}

void ListenerList::postMessage(std::unique_ptr<Message> message) {
    if (!message) return;
    std::lock_guard<std::mutex> lock(listenerLock_);
    // The usual case: one queue, no list walk and no copy.
    if (soleListener_) {
        soleListener_->push(std::move(message));
        return;
    }
    // Several queues are served in registration order, every one but the
    // last with a clone. With none, the message is deleted on return.
    for (auto it = queues_.begin(); it != queues_.end(); ++it) {
        const bool last = std::next(it) == queues_.end();
        (*it)->push(last ? std::move(message) : message->clone());
    }
}
