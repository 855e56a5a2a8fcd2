/*
 * Settles MCI notifications. A single slot holds the one a play waits for, and settled ones are
 * queued on drive.notices. Owe first ends a waiting notice of the same device, then parks or
 * queues the new one.
 */
#include "cddrive/notify.h"

namespace cddrive {

void EndPending(Drive& drive, uint32_t status) {
    if (!drive.pending.active) return;
    drive.notices.push_back({drive.pending.device, drive.pending.callback, status});
    // Cleared so that a second call queues no duplicate.
    drive.pending = Pending{};
}

uint32_t EndingStatus(const Request& request) {
    bool moves = request.message == kPlay || request.message == kSeek;
    return moves && (request.flags & kNotify) != 0 ? kNotifySuperseded : kNotifyAborted;
}

void Owe(Drive& drive, const Request& request, const Reply& reply) {
    if ((request.flags & kNotify) == 0 || !request.hasRecord) return;
    uint32_t device = request.message == kOpen ? reply.deviceId : request.device;
    if (drive.pending.device == device) EndPending(drive, kNotifySuperseded);
    if (request.message == kPlay && drive.motion == kModePlay) {
        drive.pending = Pending{true, device, request.callback};
        return;
    }
    drive.notices.push_back({device, request.callback, kNotifySuccessful});
}

} // namespace cddrive
