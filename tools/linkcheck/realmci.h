// The machine's own media control interface, for linkcheck.exe, which
// otherwise runs on simwin: its --ident without a disc asks the real drive,
// and a check without a disc takes the one the user inserted.
#pragma once

#include <cstdint>
#include <string>

namespace linkcheck {

// mciSendCommandA of the real winmm; the records are the platform's, which
// simwin's match field for field.
uint32_t RealMciSend(uint32_t device, uint32_t message, uintptr_t flags, uintptr_t record);
// The platform's words for an MCI error number; empty when it has none.
std::string RealMciErrorWords(uint32_t error);
// The disc the user put in the virtual drive (pelavodrive insert), as the
// driver reads it; empty when there is none.
std::string InsertedDisc();

} // namespace linkcheck
