// simwin: clipboard.
#include "simwin/internal.h"

namespace sim::detail {

void ResetClipboard() {}

} // namespace sim::detail
