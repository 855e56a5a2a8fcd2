#include "pelavocd/orders.h"

namespace pelavocd {

uint32_t Push(OrderQueue& queue, Order order) {
    order.serial = ++queue.serial;
    if (queue.pending.size() >= kMaxPendingOrders) queue.pending.pop_front();
    queue.pending.push_back(order);
    return order.serial;
}

bool Pop(OrderQueue& queue, Order& order) {
    if (queue.pending.empty()) return false;
    order = queue.pending.front();
    queue.pending.pop_front();
    return true;
}

Heard HeardOf(const Report& report, uint32_t playSerial, uint64_t sinceMs, uint32_t head,
              uint32_t ageMs) {
    Heard heard;
    heard.sinceMs = sinceMs;
    if (!report.live || report.stalled || ageMs >= kQuietMs) return heard;
    if (static_cast<int32_t>(report.serial - playSerial) < 0) {
        heard.audible = true; // not taken up yet: nothing of it heard
        return heard;
    }
    // Carried out, but the worker's stream is another play's (it was cut
    // before it sounded): nothing of this one is heard.
    if (report.play != playSerial) return heard;
    heard.audible = true;
    heard.frames = report.frame > head ? report.frame - head : 0;
    return heard;
}

} // namespace pelavocd
