// What the virtual drive holds and which of its requests fail, from the two
// texts a test sets in the environment of the program under Wine. Plain C++:
// the host program that runs the same scenario on simwin reads the same texts
// with the same code, so both drives start alike.
#pragma once

#include <string>
#include <vector>

#include "cddrive/cddrive.h"

namespace vdrive {

// "4:00.00,3:12.40,5:01.00", track lengths in M:SS.FF, M:SS or frames;
// "none" for no disc (no tracks). The one reading of a disc's text: the
// driver, linkcheck --disc and discgen --tracks take the same texts. False
// with the reason for text no drive could hold.
bool ParseDisc(const std::string& text, std::vector<uint32_t>& tracks, std::string& error);

// ParseDisc's disc in the drive; "none": no disc, door closed; "open": no
// disc, door open. False, with the reason, for any other text or a disc no
// drive could hold.
bool LoadDisc(cddrive::Drive& drive, const std::string& text, std::string& error);

// Failures, parted by commas, each "MSG[:ITEM]:ERROR[:NTH]": MSG one of
// open, close, play, stop, pause, set, status; ITEM (status only) one of
// length, position, tracks, mode; ERROR the error number; NTH the n-th such
// request only (1 the first), every one without it. "status:mode:276",
// "play:282:2". An empty text adds none.
bool AddFaults(cddrive::Drive& drive, const std::string& text, std::string& error);

} // namespace vdrive
