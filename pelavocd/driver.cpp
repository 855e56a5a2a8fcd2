// A virtual CD drive as an MCI driver for the device type "cdaudio", so a
// program can play a disc on a machine with no drive: under Wine, or on
// Windows (README.md says how to register it there). The drive is the same
// model simwin answers with; this file maps the driver messages and the MCI
// records onto its requests and its replies back into the records (state.h
// has the rest of the driver).
#include <windows.h>
#include <mmsystem.h>
#include <mmddk.h>

#include "cddrive/cddrive.h"
#include "cddrive/records.h"
#include "pelavocd/state.h"

using namespace pelavocd;

namespace {

// The command table winmm is to use for us: its own for the device type.
constexpr UINT kNoCustomTable = 0xFFFF;

static_assert(MCI_SEEK == cddrive::kSeek && MCI_INFO == cddrive::kInfo &&
              MCI_GETDEVCAPS == cddrive::kGetDevCaps && MCI_RESUME == cddrive::kResume &&
              MCI_RECORD == cddrive::kRecord && MCI_SAVE == cddrive::kSave);
static_assert(MCI_TRUE == cddrive::kTrue && MCI_FALSE == cddrive::kFalse &&
              MCI_FORMAT_RETURN_BASE == cddrive::kFormatNamesBase &&
              MCI_CDA_TRACK_AUDIO == cddrive::kTrackAudio &&
              MCI_CDA_STATUS_TYPE_TRACK == cddrive::kItemTypeTrack);
static_assert(MCIERR_INVALID_FILE == cddrive::kErrInvalidFile &&
              MCIERR_NO_IDENTITY == cddrive::kErrNoIdentity &&
              MCIERR_PARAM_OVERFLOW == cddrive::kErrParamOverflow &&
              MCIERR_FLAGS_NOT_COMPATIBLE == cddrive::kErrFlagsNotCompatible);

static_assert(MCI_OPEN_ELEMENT == cddrive::kOpenElement &&
              MCI_OPEN_ELEMENT_ID == cddrive::kOpenElementId &&
              MCI_OPEN_TYPE == cddrive::kOpenType && MCI_OPEN_TYPE_ID == cddrive::kOpenTypeId &&
              MCI_DEVTYPE_CD_AUDIO == cddrive::kDeviceTypeCdAudio);

// winmm hands the driver wide records for the strings.
using Records = cddrive::Records<MCI_PLAY_PARMS, MCI_SEEK_PARMS, MCI_SET_PARMS, MCI_STATUS_PARMS,
                                 MCI_GETDEVCAPS_PARMS, MCI_OPEN_PARMSW, MCI_INFO_PARMSW>;

cddrive::Request MakeRequest(uint32_t device, UINT message, LPARAM flags, LPARAM record) {
    return cddrive::RequestOf<Records>(device, message, static_cast<uint32_t>(flags),
                                       static_cast<uintptr_t>(record));
}

// The drive's device behind a driver instance; 0, which the drive knows as
// no device, for an instance that has none open.
uint32_t DeviceOf(DWORD_PTR instance) {
    auto found = state->devices.find(instance);
    return found != state->devices.end() ? found->second : 0;
}

LRESULT OpenDevice(DWORD_PTR instance, LPARAM flags, LPARAM record) {
    // The program sent its open to no device yet, as it does under simwin.
    cddrive::Request request = MakeRequest(0, MCI_OPEN, flags, record);
    cddrive::Reply reply = Send(request);
    if (reply.error != 0) return reply.error;
    state->devices[instance] = reply.deviceId;
    PostNotices();
    StartSoundOnce();
    WriteLog();
    return 0;
}

LRESULT CloseDevice(DWORD_PTR instance, LPARAM flags, LPARAM record) {
    cddrive::Reply reply = Send(MakeRequest(DeviceOf(instance), MCI_CLOSE, flags, record));
    PostNotices();
    state->devices.erase(instance);
    return reply.error;
}

// A resource string winmm does not hold: the driver's own (pelavocd.rc).
bool DriversOwn(uint32_t resourceId) {
    return resourceId == cddrive::kTrackAudio || resourceId == cddrive::kTrackOther;
}

// How winmm is to read the reply as text: colon-parted numbers, a resource
// string, or a plain number.
LRESULT ShapeFlags(const cddrive::Reply& reply) {
    if (reply.shape == cddrive::Shape::Resource && DriversOwn(reply.resourceId))
        return MCI_RESOURCE_RETURNED | MCI_RESOURCE_DRIVER;
    switch (reply.shape) {
    case cddrive::Shape::Colonized3:
        return MCI_COLONIZED3_RETURN;
    case cddrive::Shape::Colonized4:
        return MCI_COLONIZED4_RETURN;
    case cddrive::Shape::Resource:
        return MCI_RESOURCE_RETURNED;
    default:
        return 0;
    }
}

// What a carried-out request hands back through its record, and how winmm
// is to read it.
LRESULT WriteBack(UINT message, LPARAM record, const cddrive::Reply& reply) {
    if (record == 0) return 0;
    cddrive::WriteReply<Records>(message, static_cast<uintptr_t>(record), reply,
                                 cddrive::Reader::Winmm);
    return message == MCI_STATUS || message == MCI_GETDEVCAPS ? ShapeFlags(reply) : 0;
}

LRESULT Command(DWORD_PTR instance, UINT message, LPARAM flags, LPARAM record) {
    cddrive::Reply reply = Send(MakeRequest(DeviceOf(instance), message, flags, record));
    if (reply.error == 0 && message == MCI_PLAY && (flags & MCI_WAIT) != 0) {
        // The drive went while the caller waited (the driver freed): its play
        // ended with it.
        if (!WaitForPlay()) return 0;
        PollDrive();
    }
    if (state->sound != nullptr) SetChannelsOff(state->sound, state->drive.audioOff);
    PostNotices();
    if (reply.error != 0) return reply.error;
    return WriteBack(message, record, reply);
}

LRESULT OpenInstance(LPARAM record) {
    if (record == 0) return 1; // a session of the driver, not a device
    auto* open = reinterpret_cast<MCI_OPEN_DRIVER_PARMS*>(record);
    open->wType = MCI_DEVTYPE_CD_AUDIO;
    open->wCustomCommandTable = kNoCustomTable;
    DWORD_PTR instance = state->nextInstance++;
    while (state->winmmIds.count(instance) != 0) // one taken over from the replaced driver
        instance = state->nextInstance++;
    state->winmmIds[instance] = open->wDeviceID;
    return static_cast<LRESULT>(instance);
}

LRESULT Handle(DWORD_PTR instance, HDRVR driver, UINT message, LPARAM first, LPARAM second) {
    switch (message) {
    case DRV_ENABLE:
    case DRV_DISABLE:
        return 1;
    case DRV_CLOSE:
        if (state) state->winmmIds.erase(instance);
        return 1;
    case DRV_OPEN:
        return state ? OpenInstance(second) : 0;
    case MCI_OPEN_DRIVER:
        return state ? OpenDevice(instance, first, second) : MCIERR_HARDWARE;
    case MCI_CLOSE_DRIVER:
        return state ? CloseDevice(instance, first, second) : 0;
    default:
        if (message >= DRV_MCI_FIRST && message <= DRV_MCI_LAST && state)
            return Command(instance, message, first, second);
        return DefDriverProc(instance, driver, message, first, second);
    }
}

} // namespace

// Everything runs under the state's lock: DRV_LOAD and DRV_FREE make and free
// the state while another thread may sit in a play with MCI_WAIT.
extern "C" LRESULT CALLBACK DriverProc(DWORD_PTR instance, HDRVR driver, UINT message, LPARAM first,
                                       LPARAM second) {
    LockState();
    LRESULT result = 0;
    switch (message) {
    case DRV_LOAD:
        Free(); // a load that had no free
        result = Load(driver) ? 1 : 0;
        break;
    case DRV_FREE:
        result = state != nullptr ? EndHandOff() : 1;
        Free();
        break;
    default:
        if (HandOff(instance, driver, message, first, second, result)) break;
        if (state && message >= DRV_MCI_FIRST && message <= DRV_MCI_LAST) FollowUserDisc();
        result = Handle(instance, driver, message, first, second);
        break;
    }
    UnlockState();
    return result;
}
