// The interface's parameter records: the request read out of them and the
// reply written back into them, once for every front end of the drive. Each
// front end names its own record types, which have the platform's field
// names (simwin's declarations on the host, the real headers in the driver
// under Wine): their strings are of its own kind (ANSI on the host, wide in
// the driver) and their pointers of its own width.
#pragma once

#include <cstdint>
#include <type_traits>

#include "cddrive/cddrive.h"

namespace cddrive {

// The record types of a front end, in one place.
template <typename Play, typename Seek, typename Set, typename Status, typename GetDevCaps,
          typename Open, typename Info>
struct Records {
    using PlayRecord = Play;
    using SeekRecord = Seek;
    using SetRecord = Set;
    using StatusRecord = Status;
    using GetDevCapsRecord = GetDevCaps;
    using OpenRecord = Open;
    using InfoRecord = Info;
};

// Who the reply is written for. A program gets a resource as its value
// alone, and the new device's id in the open record, as winmm hands them
// over; a driver hands winmm the value with the string's id in the high
// word, and leaves the open record's id to winmm, which has its own.
enum class Reader { Program, Winmm };

template <typename Record> const Record* RecordAt(uintptr_t record) {
    return reinterpret_cast<const Record*>(record);
}

template <typename Record> Record* WritableAt(uintptr_t record) {
    return reinterpret_cast<Record*>(record);
}

// Whether a string of either width is `word` (lower case ASCII) in any case.
template <typename Char> bool IsWordInAnyCase(const Char* text, const char* word) {
    for (;; ++text, ++word) {
        const uint32_t c = static_cast<std::make_unsigned_t<Char>>(*text);
        const uint32_t lower = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
        if (lower != static_cast<unsigned char>(*word)) return false;
        if (c == 0) return true;
    }
}

// The type an open names, by id or by name.
template <typename Open> bool NamesCdAudio(uint32_t flags, const Open* open) {
    const uintptr_t type = reinterpret_cast<uintptr_t>(open->lpstrDeviceType);
    if ((flags & kOpenTypeId) != 0) return (type & 0xFFFF) == kDeviceTypeCdAudio;
    if ((flags & kOpenType) == 0 || open->lpstrDeviceType == nullptr) return false;
    return IsWordInAnyCase(open->lpstrDeviceType, "cdaudio");
}

// The element's first character, which is all the drive compares; one past
// ASCII is no drive letter. An element by id is no string to read.
template <typename Open> char ElementOf(uint32_t flags, const Open* open) {
    if ((flags & kOpenElement) == 0 || (flags & kOpenElementId) != 0) return 0;
    if (open->lpstrElementName == nullptr) return 0;
    const uint32_t first =
        static_cast<std::make_unsigned_t<std::remove_cvref_t<decltype(open->lpstrElementName[0])>>>(
            open->lpstrElementName[0]);
    return first < 0x80 ? static_cast<char>(first) : '?';
}

// Reads the fields that request.flags name for request.message, and no
// others, from the record at `record` (not null).
template <typename R> void ReadRecord(uintptr_t record, Request& request) {
    uint32_t flags = request.flags;
    // Every record begins with the window that gets the notification.
    if ((flags & kNotify) != 0) request.callback = *reinterpret_cast<const uintptr_t*>(record);
    switch (request.message) {
    case kOpen: {
        auto* open = RecordAt<typename R::OpenRecord>(record);
        request.cdAudioType = NamesCdAudio(flags, open);
        request.element = ElementOf(flags, open);
        break;
    }
    case kInfo: {
        auto* info = RecordAt<typename R::InfoRecord>(record);
        request.hasRecord = info->lpstrReturn != nullptr;
        request.bufferSize = info->dwRetSize;
        break;
    }
    case kPlay: {
        auto* play = RecordAt<typename R::PlayRecord>(record);
        if ((flags & kFrom) != 0) request.from = play->dwFrom;
        if ((flags & kTo) != 0) request.to = play->dwTo;
        break;
    }
    case kSeek:
        if ((flags & kTo) != 0) request.to = RecordAt<typename R::SeekRecord>(record)->dwTo;
        break;
    case kSet: {
        auto* set = RecordAt<typename R::SetRecord>(record);
        if ((flags & kSetTimeFormat) != 0) request.format = set->dwTimeFormat;
        if ((flags & kSetAudio) != 0) request.audio = set->dwAudio;
        break;
    }
    case kStatus: {
        auto* status = RecordAt<typename R::StatusRecord>(record);
        if ((flags & kStatusItem) != 0) request.item = status->dwItem;
        if ((flags & kTrack) != 0) request.track = status->dwTrack;
        break;
    }
    case kGetDevCaps:
        if ((flags & kGetDevCapsItem) != 0)
            request.item = RecordAt<typename R::GetDevCapsRecord>(record)->dwItem;
        break;
    default:
        break;
    }
}

// The request a message, its flags and its record (0: none) make.
template <typename R>
Request RequestOf(uint32_t device, uint32_t message, uint32_t flags, uintptr_t record) {
    Request request;
    request.device = device;
    request.message = message;
    request.flags = flags;
    request.hasRecord = record != 0;
    if (record != 0) ReadRecord<R>(record, request);
    return request;
}

// What a status or capability reply puts in dwReturn.
inline uint32_t ReturnedValue(const Reply& reply, Reader reader) {
    if (reply.shape != Shape::Resource || reader == Reader::Program) return reply.value;
    return (reply.resourceId & 0xFFFF) << 16 | (reply.value & 0xFFFF);
}

// Hands a carried-out request's answer back through its record (0: none).
// An info's text is ASCII; it goes into the caller's buffer, which the drive
// has checked holds it, in the record's own characters.
template <typename R>
void WriteReply(uint32_t message, uintptr_t record, const Reply& reply, Reader reader) {
    if (record == 0) return;
    if (message == kOpen && reader == Reader::Program)
        WritableAt<typename R::OpenRecord>(record)->wDeviceID =
            static_cast<decltype(R::OpenRecord::wDeviceID)>(reply.deviceId);
    if (message == kStatus)
        WritableAt<typename R::StatusRecord>(record)->dwReturn = ReturnedValue(reply, reader);
    if (message == kGetDevCaps)
        WritableAt<typename R::GetDevCapsRecord>(record)->dwReturn = ReturnedValue(reply, reader);
    if (message == kInfo) {
        auto* buffer = WritableAt<typename R::InfoRecord>(record)->lpstrReturn;
        using Char = std::remove_cvref_t<decltype(buffer[0])>;
        for (size_t i = 0; i <= reply.text.size(); ++i)
            buffer[i] = static_cast<Char>(static_cast<unsigned char>(reply.text.c_str()[i]));
    }
}

} // namespace cddrive
