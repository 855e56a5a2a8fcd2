// simwin: gdi.
#include "simwin/internal.h"

namespace sim::detail {

void ResetGdi() {}

} // namespace sim::detail
