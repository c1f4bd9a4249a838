/*
 * Moves message ownership through a deque, each access under one lock.
 */
#include "system/messagequeue.h"

void MessageQueue::push(std::unique_ptr<Message> message) {
    if (!message) return;
    std::lock_guard<std::mutex> lock(queueLock_);
    fifo_.push_back(std::move(message));
}

std::unique_ptr<Message> MessageQueue::pop() {
    std::lock_guard<std::mutex> lock(queueLock_);
    if (fifo_.empty()) return nullptr;
    // The moved-from slot is null, so pop_front deletes no message.
    std::unique_ptr<Message> front = std::move(fifo_.front());
    fifo_.pop_front();
    return front;
}
