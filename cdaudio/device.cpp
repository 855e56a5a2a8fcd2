// The device layer: every request that the commands send to the CD drive.
#include "cdaudio/device.h"

#include "cdaudio/cdaudio.h"

namespace {

// Reads CdDeviceId at each call, so a request follows whichever device was opened last.
MCIERROR Send(UINT message, DWORD flags, void* record) {
    return mciSendCommandA(CdDeviceId, message, flags, reinterpret_cast<DWORD_PTR>(record));
}

// The format stays in force on the device until the next change, and it decides how position words
// are read. Each routine here that exchanges positions therefore sets its own format first instead
// of relying on the one before.
MCIERROR SetTimeFormat(DWORD format) {
    MCI_SET_PARMS set = {};
    set.dwTimeFormat = format;
    return Send(MCI_SET, MCI_SET_TIME_FORMAT, &set);
}

// One status item; `flags` adds MCI_TRACK or MCI_WAIT to MCI_STATUS_ITEM.
MCIERROR QueryItem(DWORD flags, DWORD item, DWORD track, DWORD& reply) {
    MCI_STATUS_PARMS status = {};
    status.dwItem = item;
    status.dwTrack = track;
    // The reply is copied out even when the request fails, so callers must test the error before
    // they use it.
    MCIERROR error = Send(MCI_STATUS, MCI_STATUS_ITEM | flags, &status);
    reply = static_cast<DWORD>(status.dwReturn);
    return error;
}

// The last frame of `track`, given the track's length as an MSF word.
DiscAddress LastFrame(int32_t track, DWORD length) {
    // A length counts frames while addresses start at 0, so the last frame is one less: a track of
    // 3:00:00 ends at 2:59:74.
    DiscAddress end = UnpackMsf(track, length);
    SubtractMsf(end.minute, end.second, end.frame, end.minute, end.second, end.frame, 0, 0, 1);
    return end;
}

DiscAddress Address(int32_t track, int32_t minute, int32_t second, int32_t frame) {
    return DiscAddress{track, minute, second, frame};
}

} // namespace

MCIERROR PlayRange(int32_t startTrack, int32_t startMinute, int32_t startSecond, int32_t startFrame,
                   int32_t endTrack, int32_t endMinute, int32_t endSecond, int32_t endFrame) {
    // Must precede the play, because both addresses are packed as TMSF words. DiscEndAddress sets
    // the same format, so calling it below does not disturb this.
    MCIERROR error = SetTimeFormat(MCI_FORMAT_TMSF);
    if (error != 0) return error;
    MCI_PLAY_PARMS play = {};
    DWORD flags = 0;
    if (endTrack > 0) {
        play.dwTo = PackTmsf(Address(endTrack, endMinute, endSecond, endFrame));
        // Without MCI_TO the drive ignores dwTo, which is how a negative end track leaves the play
        // open-ended.
        flags |= MCI_TO;
    } else if (endTrack == 0) {
        DiscAddress end;
        error = DiscEndAddress(end);
        if (error != 0) return error;
        play.dwTo = PackTmsf(end);
        flags |= MCI_TO;
    }
    // Leaving out MCI_FROM makes the drive go on from where it stands; PlayPauseCommand passes
    // track 0 to resume this way.
    if (startTrack != 0) {
        play.dwFrom = PackTmsf(Address(startTrack, startMinute, startSecond, startFrame));
        flags |= MCI_FROM;
    }
    return Send(MCI_PLAY, flags, &play);
}

MCIERROR DiscEndAddress(DiscAddress& out) {
    MCIERROR error = SetTimeFormat(MCI_FORMAT_TMSF);
    if (error != 0) return error;
    DWORD last = 0;
    // The track count doubles as the last track's number in the length query that follows.
    error = QueryItem(0, MCI_STATUS_NUMBER_OF_TRACKS, 0, last);
    if (error != 0) return error;
    DWORD length = 0;
    error = QueryItem(MCI_TRACK, MCI_STATUS_LENGTH, last, length);
    if (error != 0) return error;
    out = LastFrame(static_cast<int32_t>(last), length);
    return 0;
}

MCIERROR PlayTracks(int16_t first, int16_t last, DiscAddress& out) {
    int32_t lastTrack = last;
    MCIERROR error = 0;
    // The count is not a position, so it can be read before the time format is set.
    if (lastTrack == 0) {
        DWORD count = 0;
        error = QueryItem(MCI_WAIT, MCI_STATUS_NUMBER_OF_TRACKS, 0, count);
        if (error != 0) return error;
        lastTrack = static_cast<int32_t>(count);
    }
    error = SetTimeFormat(MCI_FORMAT_TMSF);
    if (error != 0) return error;
    DWORD length = 0;
    error =
        QueryItem(MCI_TRACK | MCI_WAIT, MCI_STATUS_LENGTH, static_cast<DWORD>(lastTrack), length);
    if (error != 0) return error;
    // Filled in before the play is sent, so the caller has the end address even if the play itself
    // fails.
    out = LastFrame(lastTrack, length);
    MCI_PLAY_PARMS play = {};
    play.dwTo = PackTmsf(out);
    DWORD flags = MCI_TO;
    if (first != 0) {
        play.dwFrom = PackTmsf(Address(first, 0, 0, 0));
        flags |= MCI_FROM;
    }
    // Sent without MCI_WAIT, so the call does not wait for the music to reach its end.
    return Send(MCI_PLAY, flags, &play);
}

MCIERROR PauseDevice() {
    MCI_GENERIC_PARMS pause = {};
    return Send(MCI_PAUSE, MCI_WAIT, &pause);
}

MCIERROR OpenCdDevice() {
    MCI_OPEN_PARMSA open = {};
    open.wDeviceID = 0;
    open.lpstrDeviceType = "cdaudio";
    // Goes round Send because no device exists yet to address; the open request itself returns the
    // new id in wDeviceID.
    MCIERROR error =
        mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&open));
    // A failed open leaves the earlier id in place.
    if (error == 0) CdDeviceId = static_cast<uint16_t>(open.wDeviceID & 0xFFFF);
    return error;
}

MCIERROR CloseCdDevice() {
    // Makes a repeated close harmless, and lets shutdown send one without knowing whether a device
    // was opened.
    if (CdDeviceId == 0) return 0;
    MCIERROR error = Send(MCI_CLOSE, 0, nullptr);
    CdDeviceId = 0;
    return error;
}

MCIERROR StopCdDevice() {
    MCI_GENERIC_PARMS stop = {};
    return Send(MCI_STOP, 0, &stop);
}

MCIERROR OpenCdDoor() {
    MCI_SET_PARMS set = {};
    return Send(MCI_SET, MCI_SET_DOOR_OPEN, &set);
}

// The mode is not a position, so no time format is set and the one in force stays.
MCIERROR QueryCdMode(DWORD& mode) {
    return QueryItem(0, MCI_STATUS_MODE, 0, mode);
}

MCIERROR QueryCdPosition(DiscAddress& out) {
    MCIERROR error = SetTimeFormat(MCI_FORMAT_TMSF);
    if (error != 0) return error;
    DWORD position = 0;
    error = QueryItem(MCI_WAIT, MCI_STATUS_POSITION, 0, position);
    if (error != 0) return error;
    out = UnpackTmsf(position);
    return 0;
}

// Without MCI_TRACK the length is that of the whole disc. The device is left in MSF format
// afterwards, which the TMSF routines undo by setting their own.
MCIERROR QueryDiscFrames(int32_t& frames) {
    MCIERROR error = SetTimeFormat(MCI_FORMAT_MSF);
    if (error != 0) return error;
    DWORD length = 0;
    error = QueryItem(MCI_WAIT, MCI_STATUS_LENGTH, 0, length);
    if (error != 0) return error;
    frames = MsfFrames(length);
    return 0;
}
