/*
 * Follows ownership of a message from push() or postMessage(), through one or more queues, and out
 * again through pop(). The tests that use CountedMessage share its static count of live instances
 * and compare it with an expected number once queues or popped messages are gone. Nothing resets
 * that count between tests, so a leak in one also upsets the later tests that read it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "glcontext/sdlglcontext.h"
#include "system/listenerlist.h"
#include "system/message.h"
#include "system/messagequeue.h"

namespace {

// A message kind other than WindowMessage that counts its live instances, so
// a leak or a double delete shows up without a sanitizer too.
class CountedMessage : public Message {
public:
    explicit CountedMessage(int id_) : id(id_) { ++live; }
    // The copy has to count itself: an implicit copy constructor would leave live unchanged while
    // the destructor still lowers it, so each clone would drive the count one too low.
    CountedMessage(const CountedMessage& other) : Message(other), id(other.id) { ++live; }
    ~CountedMessage() override { --live; }
    std::unique_ptr<Message> clone() const override { return std::make_unique<CountedMessage>(*this); }

    static int live;
    int id;
};
int CountedMessage::live = 0;

// Pops until the queue returns null, so the queue ends up empty and each message is deleted at the
// end of its loop pass. A message of another type shows up as -1.
std::vector<int> drainIds(MessageQueue& queue) {
    std::vector<int> ids;
    while (std::unique_ptr<Message> m = queue.pop()) {
        const auto* counted = dynamic_cast<const CountedMessage*>(m.get());
        ids.push_back(counted ? counted->id : -1);
    }
    return ids;
}

TEST(MessageQueue, EmptyQueuePopsNullAndOrderSurvivesInterleavedDrains) {
    MessageQueue queue;
    EXPECT_EQ(queue.pop(), nullptr);
    queue.push(std::make_unique<CountedMessage>(1));
    queue.push(std::make_unique<CountedMessage>(2));
    ASSERT_EQ(drainIds(queue), (std::vector<int>{1, 2}));
    queue.push(std::make_unique<CountedMessage>(3));
    // A null push must leave no entry, since a stored null would end drainIds early and give {3}
    // instead of {3, 4, 5}.
    queue.push(nullptr);
    queue.push(std::make_unique<CountedMessage>(4));
    queue.push(std::make_unique<CountedMessage>(5));
    EXPECT_EQ(drainIds(queue), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(CountedMessage::live, 0);
}

TEST(MessageQueue, DestroyingAQueueDeletesWhatItStillHolds) {
    {
        MessageQueue queue;
        queue.push(std::make_unique<CountedMessage>(1));
        queue.push(std::make_unique<CountedMessage>(2));
    }
    EXPECT_EQ(CountedMessage::live, 0);
}

// Every message must be deleted exactly once however many queues listen.
TEST(ListenerList, EachQueueOwnsItsOwnCopyOfEveryPost) {
    for (int queueCount : {0, 1, 2, 3}) {
        SCOPED_TRACE(queueCount);
        std::vector<std::unique_ptr<MessageQueue>> queues;
        ListenerList list;
        for (int i = 0; i < queueCount; ++i) {
            queues.push_back(std::make_unique<MessageQueue>());
            list.addListener(queues.back().get());
        }
        list.addListener(nullptr);
        list.postMessage(std::make_unique<CountedMessage>(7));
        list.postMessage(std::make_unique<CountedMessage>(8));
        // With three queues the two posts leave six instances; with none, both messages must
        // already be deleted. The null listener adds nothing.
        EXPECT_EQ(CountedMessage::live, 2 * queueCount);

        // Held until the end so that no address is reused between queues.
        std::vector<std::unique_ptr<Message>> popped;
        for (auto& queue : queues) {
            std::unique_ptr<Message> first = queue->pop();
            std::unique_ptr<Message> second = queue->pop();
            ASSERT_TRUE(first && second);
            EXPECT_EQ(dynamic_cast<CountedMessage&>(*first).id, 7);
            EXPECT_EQ(dynamic_cast<CountedMessage&>(*second).id, 8);
            EXPECT_EQ(queue->pop(), nullptr);
            for (const auto& other : popped) EXPECT_NE(first.get(), other.get()) << "two queues share one message";
            popped.push_back(std::move(first));
            popped.push_back(std::move(second));
        }
        // The popped messages still count as live until released here.
        popped.clear();
        EXPECT_EQ(CountedMessage::live, 0);
    }
}

TEST(ListenerList, ClonedWindowMessagesKeepTheirPayload) {
    MessageQueue a;
    MessageQueue b;
    ListenerList list;
    list.addListener(&a);
    list.addListener(&b);
    Window poster;
    list.postMessage(std::make_unique<WindowMessage>(WindowMessageType::KeyDown, &poster, 39, 4u));
    for (MessageQueue* q : {&a, &b}) {
        std::unique_ptr<Message> m = q->pop();
        const auto* wm = dynamic_cast<const WindowMessage*>(m.get());
        // Stops before the dereferences below if the queue was empty or the clone lost its derived
        // type, as both make the cast null.
        ASSERT_NE(wm, nullptr);
        EXPECT_EQ(wm->type, WindowMessageType::KeyDown);
        EXPECT_EQ(wm->window, &poster);
        EXPECT_EQ(wm->key, 39);
        EXPECT_EQ(wm->buttons, 4u);
        EXPECT_EQ(q->pop(), nullptr);
    }
}

}  // namespace
