// What the driver tells the sound worker, what the worker tells back, and
// which of its reports the drive's clock may believe. Plain C++: the host
// tests run the order and report logic as the driver does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "pelavocd/clock.h"

namespace pelavocd {

enum class OrderKind {
    Drop, // end the sound at once and forget what was queued
    Hold, // stop the sound at once, keeping the place to go on from
    Play, // sound frames [from, to) of the disc (absolute addresses)
};

struct Order {
    OrderKind kind = OrderKind::Drop;
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t serial = 0; // given by Push
};

struct Report {
    uint32_t serial = 0;      // the latest order the worker has carried out
    uint32_t play = 0;        // the Play order that `frame` belongs to; 0 before the first
    bool live = false;        // the device sounds what it is given
    bool stalled = false;     // fed, but the device's position has stood kQuietMs or more
    uint32_t frame = 0;       // the frame being heard; `to` once a play has all been heard
    uint32_t queueRanDry = 0; // times every buffer the worker had queued was played out
                              // inside a stretch; what the server drops is not seen here
    uint32_t beat = 0;        // the system's tick count when the worker wrote it
};

// A report that stood still or aged this long no longer says what is heard:
// the drive's clock follows the wall clock until it moves again.
constexpr uint32_t kQuietMs = 250;

// Orders in the order they were posted: the worker carries out every one,
// so a play followed at once by a pause still begins before it is held.
struct OrderQueue {
    std::deque<Order> pending;
    uint32_t serial = 0;
};

// More than this waiting means the worker is stuck: the oldest go, since a
// later order says the state the drive is in.
constexpr size_t kMaxPendingOrders = 64;

// Queues the order and gives it the next serial (serials grow by one).
uint32_t Push(OrderQueue& queue, Order order);
// Takes the oldest order; false when none waits.
bool Pop(OrderQueue& queue, Order& order);

// What a report, ageMs old, says of the drive's current play: the play of
// order playSerial, begun at drive time sinceMs from frame head. Frames count
// only from a stream of that very play; an order not yet taken up is a play
// at its first frame.
Heard HeardOf(const Report& report, uint32_t playSerial, uint64_t sinceMs, uint32_t head,
              uint32_t ageMs);

} // namespace pelavocd
