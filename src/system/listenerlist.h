// The queues a window broadcasts its messages to, in registration order.
//
// Queues are not owned and are never unregistered, so each must outlive the
// window's posting. postMessage takes the message: with no queue it is
// deleted, with one queue that queue gets it, with several the last gets it
// and every other queue its own clone, so each consumer deletes only what it
// popped. Lock order: a window's geometry lock, then this list's lock, then a
// queue's lock.
#pragma once

#include <list>
#include <memory>
#include <mutex>

#include "system/message.h"
#include "system/messagequeue.h"

class ListenerList {
public:
    ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    // Null is ignored.
    void addListener(MessageQueue* queue);
    void postMessage(std::unique_ptr<Message> message);

private:
    std::list<MessageQueue*> queues_;         // not owned
    MessageQueue* soleListener_ = nullptr;    // the only queue, or null when there are 0 or several
    std::mutex listenerLock_;
};
