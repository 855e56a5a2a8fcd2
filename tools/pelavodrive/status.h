// What the drive tool finds: the versions, the registration, the disc and
// whether it can be read now, and where the driver's notes are.
#pragma once

namespace pelavodrive {

int Status();

} // namespace pelavodrive
