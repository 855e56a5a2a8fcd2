// The virtual CD drive behind mciSendCommandA: the disc, the request log and
// injected failures. The drive reads the virtual clock on every request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cddrive/cddrive.h"

namespace sim {

// The drive itself, for what the helpers below do not cover.
cddrive::Drive& CdDrive();

// Loads a disc of these track lengths in frames (cddrive::Frames(m, s, f)),
// taken as the platform reports them (cddrive::InsertDisc), and closes the
// door; false for a disc no drive could hold.
bool InsertDisc(const std::vector<uint32_t>& trackFrames);
// No disc, door closed: the drive is not ready.
void RemoveDisc();
// Door open: the mode is open and nothing can be read until it closes.
void OpenDoor();

// Every request so far, in order.
const std::vector<cddrive::LogEntry>& MciLog();
void ClearMciLog();
// The log as JSON lines, one request a line.
std::string MciLogJson();
// The log as a readable timeline, one request a line.
std::string MciTimeline();

// Every request of `message` fails with `error` (nth 0), or only the nth one
// from now on.
void FailMci(uint32_t message, uint32_t error, uint32_t nth = 0);
// The same for MCI_STATUS requests of one item.
void FailMciStatus(uint32_t item, uint32_t error, uint32_t nth = 0);

// A tool built on simwin for Windows can send requests to the real drive:
// while a forward is set, mciSendCommandA hands every request to it instead
// of the virtual drive. Null: the virtual drive again.
using MciForward = uint32_t (*)(uint32_t device, uint32_t message, uintptr_t flags,
                                uintptr_t record);
void ForwardMci(MciForward forward);

// What the drive would report now.
uint32_t MciMode();
uint32_t MciPosition(); // absolute frame, the lead-in included
size_t MciOpenDevices();

} // namespace sim
