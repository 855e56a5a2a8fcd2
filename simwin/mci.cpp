// simwin: mciSendCommandA over the virtual CD drive. This file only maps the
// platform's records onto the drive's requests and back; the drive is the model.
#include "cddrive/records.h"
#include "simwin/internal.h"
#include "simwin/sim_clock.h"
#include "simwin/sim_mci.h"
#include "simwin/win_mm.h"
#include "simwin/win_user.h"

namespace {

// Holds all the state the command entry point and the test controls share. Commands, injected
// faults, polls and the log act on this one object, each timed read taking its moment from
// sim::Elapsed().
cddrive::Drive drive;

// Message and flag numbers go into the drive's request untranslated, so the two sets of constants
// have to be equal; a mismatch stops the build here instead of misrouting a command at run time.
static_assert(MCI_OPEN == cddrive::kOpen && MCI_CLOSE == cddrive::kClose &&
              MCI_PLAY == cddrive::kPlay && MCI_STOP == cddrive::kStop &&
              MCI_PAUSE == cddrive::kPause && MCI_SET == cddrive::kSet &&
              MCI_STATUS == cddrive::kStatus);
static_assert(MCI_FROM == cddrive::kFrom && MCI_TO == cddrive::kTo &&
              MCI_TRACK == cddrive::kTrack && MCI_STATUS_ITEM == cddrive::kStatusItem &&
              MCI_SET_TIME_FORMAT == cddrive::kSetTimeFormat &&
              MCI_SET_DOOR_OPEN == cddrive::kSetDoorOpen && MCI_OPEN_TYPE == cddrive::kOpenType);
static_assert(MCI_SEEK == cddrive::kSeek && MCI_INFO == cddrive::kInfo &&
              MCI_GETDEVCAPS == cddrive::kGetDevCaps && MCI_RESUME == cddrive::kResume &&
              MCI_NOTIFY_SUCCESSFUL == cddrive::kNotifySuccessful &&
              MCI_NOTIFY_ABORTED == cddrive::kNotifyAborted &&
              MCI_CDA_STATUS_TYPE_TRACK == cddrive::kItemTypeTrack);
static_assert(MCIERR_INVALID_DEVICE_ID == cddrive::kErrInvalidDeviceId &&
              MCIERR_DEVICE_NOT_READY == cddrive::kErrNotReady &&
              MCIERR_OUTOFRANGE == cddrive::kErrOutOfRange);

static_assert(MCI_OPEN_ELEMENT == cddrive::kOpenElement &&
              MCI_OPEN_ELEMENT_ID == cddrive::kOpenElementId &&
              MCI_OPEN_TYPE_ID == cddrive::kOpenTypeId &&
              MCI_DEVTYPE_CD_AUDIO == cddrive::kDeviceTypeCdAudio);

// The product calls the ANSI interface.
using Records = cddrive::Records<MCI_PLAY_PARMS, MCI_SEEK_PARMS, MCI_SET_PARMS, MCI_STATUS_PARMS,
                                 MCI_GETDEVCAPS_PARMS, MCI_OPEN_PARMSA, MCI_INFO_PARMSA>;

// The drive's notifications, each as MM_MCINOTIFY to its window.
void PostNotices() {
    // Posts in list order, with the notice's status as wParam and its device as lParam. The
    // callback number is widened to pointer size before it becomes a window handle.
    for (const cddrive::Notice& notice : drive.notices)
        PostMessageA(reinterpret_cast<HWND>(static_cast<uintptr_t>(notice.callback)), MM_MCINOTIFY,
                     notice.status, notice.device);
    // Without this, the next command or poll would post the same notices again.
    drive.notices.clear();
}

// The caller picks the format by passing the render function. Each entry ends in a newline, the
// last one included, and an empty log gives an empty string.
std::string Lines(std::string (*render)(const cddrive::LogEntry&)) {
    std::string out;
    for (const cddrive::LogEntry& entry : drive.log)
        out += render(entry) + "\n";
    return out;
}

sim::MciForward forwarded = nullptr;

} // namespace

MCIERROR WINAPI mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                                DWORD_PTR record) {
    // Counted ahead of the forwarding test, so forwarded calls count too.
    sim::detail::CountCall("mciSendCommandA");
    // A forwarded command returns here: the simulated drive neither sees nor logs it, and no
    // notices are posted.
    if (forwarded != nullptr) return forwarded(device, message, flags, record);
    const cddrive::Request request =
        cddrive::RequestOf<Records>(device, message, static_cast<uint32_t>(flags), record);
    cddrive::Reply reply = cddrive::Send(drive, request, sim::Elapsed());
    // As winmm hands the reply to a program.
    if (reply.error == 0)
        cddrive::WriteReply<Records>(message, record, reply, cddrive::Reader::Program);
    // Runs after a failed command as well, and only once a successful reply is already in the
    // caller's record.
    PostNotices();
    return reply.error;
}

namespace sim {

void ForwardMci(MciForward forward) {
    forwarded = forward;
}

cddrive::Drive& CdDrive() {
    return drive;
}
bool InsertDisc(const std::vector<uint32_t>& trackFrames) {
    return cddrive::InsertDisc(drive, trackFrames);
}
void RemoveDisc() {
    cddrive::RemoveDisc(drive);
}
void OpenDoor() {
    cddrive::OpenDoor(drive);
}

// Refers to the live log, so copy entries that must outlast ClearMciLog or ResetMci.
const std::vector<cddrive::LogEntry>& MciLog() {
    return drive.log;
}
void ClearMciLog() {
    drive.log.clear();
    drive.dropped = 0;
}
std::string MciLogJson() {
    return Lines(cddrive::ToJson);
}
std::string MciTimeline() {
    return Lines(cddrive::ToText);
}

void FailMci(uint32_t message, uint32_t error, uint32_t nth) {
    cddrive::Fault fault;
    fault.message = message;
    fault.error = error;
    fault.nth = nth;
    cddrive::AddFault(drive, fault);
}

// Works like FailMci with the message fixed to MCI_STATUS, and also names the status item the
// fault is for.
void FailMciStatus(uint32_t item, uint32_t error, uint32_t nth) {
    cddrive::Fault fault;
    fault.message = MCI_STATUS;
    fault.error = error;
    fault.item = item;
    fault.nth = nth;
    cddrive::AddFault(drive, fault);
}

uint32_t MciMode() {
    return cddrive::ModeAt(drive, Elapsed());
}
uint32_t MciPosition() {
    return cddrive::PositionAt(drive, Elapsed());
}
size_t MciOpenDevices() {
    return drive.devices.size();
}

} // namespace sim

namespace sim::detail {

// The drive catches up first, so that notices falling due by now are in the list when it is
// posted.
void PollMci() {
    cddrive::Poll(drive, sim::Elapsed());
    PostNotices();
}

// Assigns over the same object, so references from CdDrive() stay valid; notices not yet posted
// are dropped.
void ResetMci() {
    drive = cddrive::Drive{};
}

} // namespace sim::detail
