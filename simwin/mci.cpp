// simwin: mci.
#include "simwin/internal.h"

namespace sim::detail {

void ResetMci() {}

} // namespace sim::detail
