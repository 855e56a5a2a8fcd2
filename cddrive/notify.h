// The drive's one notification slot: what a request taken with MCI_NOTIFY is
// owed, and what becomes of a pending play's notification when the play ends.
#pragma once

#include "cddrive/cddrive.h"

namespace cddrive {

// The pending play's notification, if any, gets `status` and leaves the slot.
void EndPending(Drive& drive, uint32_t status);
// What a request that ends the current play gives its pending notification:
// superseded by a play or seek that asks for one itself, else aborted.
uint32_t EndingStatus(const Request& request);
// After a request with kNotify was carried out: it supersedes its device's
// pending one, and is owed its own: at once, or for a play that now plays when
// it has played out.
void Owe(Drive& drive, const Request& request, const Reply& reply);

} // namespace cddrive
