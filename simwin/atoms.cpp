// simwin: atoms.
#include "simwin/internal.h"

namespace sim::detail {

void ResetAtoms() {}

} // namespace sim::detail
