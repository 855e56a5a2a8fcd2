// simwin: file.
#include "simwin/internal.h"

namespace sim::detail {

void ResetFiles() {}

} // namespace sim::detail
