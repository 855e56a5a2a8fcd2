// The one fixture of the drive model's tests: a drive with the test's disc
// inserted and device 1 open, its clock at 0, and a builder for each request.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "cddrive/cddrive.h"

namespace cddrive {

// The window a request that asks for a notification names.
inline constexpr uint64_t kWindow = 0x1234;

struct DriveFixture : ::testing::Test {
    explicit DriveFixture(std::vector<uint32_t> disc) : disc(std::move(disc)) {}

    std::vector<uint32_t> disc;
    Drive drive;
    uint64_t now = 0;
    uint32_t device = 0;

    void SetUp() override {
        ASSERT_TRUE(InsertDisc(drive, disc));
        device = Open().deviceId;
        ASSERT_EQ(device, 1u);
    }

    Reply Send(Request request) { return cddrive::Send(drive, request, now); }

    // A request with its record; one with kNotify names kWindow.
    Request Make(uint32_t message, uint32_t flags = 0, uint32_t id = 1) {
        Request r;
        r.device = id;
        r.message = message;
        r.flags = flags;
        r.hasRecord = true;
        r.callback = (flags & kNotify) != 0 ? kWindow : 0;
        return r;
    }
    Reply Open(uint32_t flags = kOpenType | kWait, char element = 0, bool cdAudio = true) {
        Request r = Make(kOpen, flags, 0);
        r.cdAudioType = cdAudio;
        r.element = element;
        return Send(r);
    }
    Reply To(uint32_t message, uint32_t flags = 0, uint32_t id = 1) {
        return Send(Make(message, flags, id));
    }
    Reply Format(uint32_t format, uint32_t id = 1) {
        Request r = Make(kSet, kSetTimeFormat, id);
        r.format = format;
        return Send(r);
    }
    Reply Play(uint32_t flags, uint32_t from = 0, uint32_t to = 0) {
        Request r = Make(kPlay, flags, device);
        r.from = from;
        r.to = to;
        return Send(r);
    }
    Reply Seek(uint32_t flags, uint32_t to = 0) {
        Request r = Make(kSeek, flags, device);
        r.to = to;
        return Send(r);
    }
    // A status item; a track number sets kTrack with it.
    Reply Status(uint32_t item, uint32_t track = 0, uint32_t flags = kStatusItem, uint32_t id = 1) {
        Request r = Make(kStatus, flags | (track != 0 ? kTrack : 0), id);
        r.item = item;
        r.track = track;
        return Send(r);
    }
    // The notifications sent since the last look, each to kWindow.
    std::vector<uint32_t> Notices() {
        std::vector<uint32_t> out;
        for (const Notice& n : drive.notices) {
            EXPECT_EQ(n.callback, kWindow);
            out.push_back(n.status);
        }
        drive.notices.clear();
        return out;
    }
};

} // namespace cddrive
