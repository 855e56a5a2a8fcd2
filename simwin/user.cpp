// simwin: user.
#include "simwin/internal.h"

namespace sim::detail {

void ResetUser() {}

} // namespace sim::detail
