// The tests' view of the shared atom table: what is in it and how often each atom was added.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "simwin/win_types.h"

namespace sim {

// String atoms in the table.
size_t LiveAtoms();
// The atom's name, or nothing when it is not in the table.
std::optional<std::string> AtomName(ATOM atom);
// How many adds the atom has outstanding (0 when not in the table).
unsigned AtomReferences(ATOM atom);

} // namespace sim
