// simwin: mciSendCommandA over the virtual CD drive. This file only maps the
// platform's records onto the drive's requests and back; the drive is the model.
#include "cddrive/records.h"
#include "simwin/internal.h"
#include "simwin/sim_clock.h"
#include "simwin/sim_mci.h"
#include "simwin/win_mm.h"
#include "simwin/win_user.h"

#include <cstring>

#include <strings.h>

namespace {

// Turns each mciSendCommandA call into a drive request, sends it at the simulated clock's time and
// copies a successful reply back into the caller's record. Notices that the drive has gathered are
// then posted as window messages; PollMci does the same when only time has passed. One drive
// object holds the devices, log and pending notices, and the functions in sim inspect or disturb
// that same object. If a forward is set, calls go there and bypass the drive entirely.
cddrive::Drive drive;

// Message numbers are handed to the drive untranslated, so the two sets must agree; a mismatch
// stops the build here.
static_assert(MCI_OPEN == cddrive::kOpen && MCI_CLOSE == cddrive::kClose &&
              MCI_PLAY == cddrive::kPlay && MCI_STOP == cddrive::kStop &&
              MCI_PAUSE == cddrive::kPause && MCI_SET == cddrive::kSet &&
              MCI_STATUS == cddrive::kStatus);
// The flags word is passed on as it is as well, which makes these equalities just as necessary.
static_assert(MCI_FROM == cddrive::kFrom && MCI_TO == cddrive::kTo &&
              MCI_TRACK == cddrive::kTrack && MCI_STATUS_ITEM == cddrive::kStatusItem &&
              MCI_SET_TIME_FORMAT == cddrive::kSetTimeFormat &&
              MCI_SET_DOOR_OPEN == cddrive::kSetDoorOpen && MCI_OPEN_TYPE == cddrive::kOpenType);
static_assert(MCI_SEEK == cddrive::kSeek && MCI_INFO == cddrive::kInfo &&
              MCI_GETDEVCAPS == cddrive::kGetDevCaps && MCI_RESUME == cddrive::kResume &&
              MCI_NOTIFY_SUCCESSFUL == cddrive::kNotifySuccessful &&
              MCI_NOTIFY_ABORTED == cddrive::kNotifyAborted &&
              MCI_CDA_STATUS_TYPE_TRACK == cddrive::kItemTypeTrack);
// The drive's error is returned to the program directly, without a mapping table.
static_assert(MCIERR_INVALID_DEVICE_ID == cddrive::kErrInvalidDeviceId &&
              MCIERR_DEVICE_NOT_READY == cddrive::kErrNotReady &&
              MCIERR_OUTOFRANGE == cddrive::kErrOutOfRange);

template <typename Record> const Record* As(DWORD_PTR record) {
    return reinterpret_cast<const Record*>(record);
}

bool NamesCdAudio(uint32_t flags, const MCI_OPEN_PARMSA* open) {
    // Must come before the string test: with this flag the pointer field holds a number, and
    // reading it as text would dereference that number. Only the low word is the device type.
    if ((flags & MCI_OPEN_TYPE_ID) != 0)
        return LOWORD(reinterpret_cast<DWORD_PTR>(open->lpstrDeviceType)) == MCI_DEVTYPE_CD_AUDIO;
    if ((flags & MCI_OPEN_TYPE) == 0 || open->lpstrDeviceType == nullptr) return false;
    // Letter case does not matter, so CDAudio is accepted too.
    return strcasecmp(open->lpstrDeviceType, "cdaudio") == 0;
}

using Records = cddrive::Records<MCI_PLAY_PARMS, MCI_SEEK_PARMS, MCI_SET_PARMS, MCI_STATUS_PARMS,
                                 MCI_GETDEVCAPS_PARMS>;

void ReadOpen(const MCI_OPEN_PARMSA* open, cddrive::Request& request) {
    request.cdAudioType = NamesCdAudio(request.flags, open);
    // Only the first character of the element name is passed on; a null name gives 0. Without the
    // flag the field is not read at all, since the caller may have left it unset.
    if ((request.flags & MCI_OPEN_ELEMENT) != 0)
        request.element = open->lpstrElementName != nullptr ? open->lpstrElementName[0] : 0;
}

// Reads the record's fields that the flags name, and no others.
void ReadRecord(DWORD_PTR record, cddrive::Request& request) {
    cddrive::ReadRecord<Records>(record, request);
    if (request.message == MCI_OPEN) ReadOpen(As<MCI_OPEN_PARMSA>(record), request);
    if (request.message == MCI_INFO) {
        const MCI_INFO_PARMSA* info = As<MCI_INFO_PARMSA>(record);
        // For MCI_INFO a record without a text buffer counts as no record, overriding what
        // mciSendCommandA set.
        request.hasRecord = info->lpstrReturn != nullptr;
        request.bufferSize = info->dwRetSize;
    }
}

// What a successful request hands back through its record. A resource comes
// back as its low word, as winmm hands it to a program.
void WriteBack(UINT message, DWORD_PTR record, const cddrive::Reply& reply) {
    // A caller may pass no record, and then the reply's values are dropped.
    if (record == 0) return;
    if (message == MCI_OPEN) reinterpret_cast<MCI_OPEN_PARMSA*>(record)->wDeviceID = reply.deviceId;
    if (message == MCI_STATUS) reinterpret_cast<MCI_STATUS_PARMS*>(record)->dwReturn = reply.value;
    if (message == MCI_GETDEVCAPS)
        reinterpret_cast<MCI_GETDEVCAPS_PARMS*>(record)->dwReturn = reply.value;
    if (message == MCI_INFO) {
        auto* info = reinterpret_cast<MCI_INFO_PARMSA*>(record);
        // The terminating zero is copied too, so reply.text must already fit the buffer whose size
        // ReadRecord passed along.
        std::memcpy(info->lpstrReturn, reply.text.c_str(), reply.text.size() + 1);
    }
}

// The drive's notifications, each as MM_MCINOTIFY to its window.
void PostNotices() {
    for (const cddrive::Notice& notice : drive.notices)
        PostMessageA(reinterpret_cast<HWND>(static_cast<uintptr_t>(notice.callback)), MM_MCINOTIFY,
                     notice.status, notice.device);
    // Emptied after posting, so the next command or poll does not deliver the same notices again.
    drive.notices.clear();
}

// The caller picks the format by passing the function that renders one entry. Each entry ends with
// a newline, and an empty log gives an empty string.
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
    sim::detail::CountCall("mciSendCommandA");
    // A forwarded call is still counted, but it reaches neither the drive nor its log, and its
    // result is returned unchanged.
    if (forwarded != nullptr) return forwarded(device, message, flags, record);
    cddrive::Request request;
    request.device = device;
    request.message = message;
    request.flags = static_cast<uint32_t>(flags);
    request.hasRecord = record != 0;
    if (record != 0) ReadRecord(record, request);
    cddrive::Reply reply = cddrive::Send(drive, request, sim::Elapsed());
    // On an error the caller's record is left as it was.
    if (reply.error == 0) WriteBack(message, record, reply);
    // Runs after failed commands too, because notices may be waiting regardless of this reply.
    // Posting follows WriteBack, so the record is complete before any message is queued.
    PostNotices();
    return reply.error;
}

namespace sim {

void ForwardMci(MciForward forward) {
    forwarded = forward;
}

// The drive itself, not a copy: changes made through it take effect at once, but notices added
// this way wait for the next command or PollMci.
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

const std::vector<cddrive::LogEntry>& MciLog() {
    return drive.log;
}
void ClearMciLog() {
    drive.log.clear();
    // The count of dropped entries belongs to the log and is cleared with it; devices and pending
    // notices stay.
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

void FailMciStatus(uint32_t item, uint32_t error, uint32_t nth) {
    cddrive::Fault fault;
    // The message is fixed to status queries, and the item is set as well, which FailMci leaves at
    // its default.
    fault.message = MCI_STATUS;
    fault.error = error;
    fault.item = item;
    fault.nth = nth;
    cddrive::AddFault(drive, fault);
}

uint32_t MciMode() {
    // Worked out for the clock's current time, so the answer can change between calls without any
    // command.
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

void PollMci() {
    // The drive must catch up with the clock first; only then are the notices that fell due there
    // to be posted.
    cddrive::Poll(drive, sim::Elapsed());
    PostNotices();
}

void ResetMci() {
    // Assigned in place, so a reference from CdDrive still names the drive, now with no notices
    // left to post.
    drive = cddrive::Drive{};
}

} // namespace sim::detail
