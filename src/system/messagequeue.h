// One consumer's inbox: a locked first-in-first-out queue of messages.
//
// push appends; pop hands back the oldest message, or null at once when the
// queue is empty (it never waits for one). Ownership travels with the
// pointer; messages still queued when the queue is destroyed are deleted.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "system/message.h"

class MessageQueue {
public:
    MessageQueue() = default;
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Null is ignored.
    void push(std::unique_ptr<Message> message);
    std::unique_ptr<Message> pop();

private:
    std::deque<std::unique_ptr<Message>> fifo_;
    std::mutex queueLock_;
};
