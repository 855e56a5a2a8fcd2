// simwin's mciSendCommandA over the drive: which record fields it reads and
// writes back, and the control functions tests use.
#include "simwin/sim.h"
#include "simwin/windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cddrive/status.h"

namespace {

// A null record goes through as 0, which the tests use to ask for MCIERR_NULL_PARAMETER_BLOCK.
MCIERROR Send(MCIDEVICEID device, UINT message, DWORD_PTR flags, void* record) {
    return mciSendCommandA(device, message, flags, reinterpret_cast<DWORD_PTR>(record));
}

// Each test starts with a stopped drive holding a two-track disc, one open device that takes times
// as TMSF, and an empty command log.
struct MciTest : ::testing::Test {
    MCIDEVICEID device = 0;

    void SetUp() override {
        sim::Reset();
        // The tracks last 4:00 and 3:00, so the disc's length is 7:00. Positions count frames, 75
        // to the second, and the first track starts at frame 150, after a two-second lead-in.
        ASSERT_TRUE(sim::InsertDisc({cddrive::Frames(4, 0, 0), cddrive::Frames(3, 0, 0)}));
        MCI_OPEN_PARMSA open = {};
        open.lpstrDeviceType = "cdaudio";
        ASSERT_EQ(Send(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, &open), 0u);
        device = open.wDeviceID;
        // The expected logs and notifications below name device 1 outright, so the number matters
        // as well as the success.
        ASSERT_EQ(device, 1u);
        MCI_SET_PARMS set = {};
        // TMSF packs track, minute, second and frame into one DWORD, from the lowest byte up. A
        // bare track number is therefore the start of that track.
        set.dwTimeFormat = MCI_FORMAT_TMSF;
        ASSERT_EQ(Send(device, MCI_SET, MCI_SET_TIME_FORMAT, &set), 0u);
        // Drops the open and the set above, so that a test's expected log holds only its own
        // commands.
        sim::ClearMciLog();
    }
};

// The type opens only as cdaudio; only the first letter of an element string
// is read, and an element by id is a number in the name's place, never read
// as a string.
TEST_F(MciTest, OpenReadsTheTypeAndTheElementItsFlagsName) {
    struct Case {
        const char* name;
        DWORD flags;
        LPCSTR type;
        LPCSTR element;
        MCIERROR error;
    } cases[] = {
        {"by name, any case", MCI_OPEN_TYPE, "CDAudio", nullptr, 0},
        {"by type id", MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID, MAKEINTRESOURCEA(MCI_DEVTYPE_CD_AUDIO),
         nullptr, 0},
        {"another type", MCI_OPEN_TYPE, "waveaudio", nullptr, MCIERR_INVALID_DEVICE_NAME},
        {"no type named", 0, "cdaudio", nullptr, MCIERR_INVALID_DEVICE_NAME},
        {"a null type", MCI_OPEN_TYPE, nullptr, nullptr, MCIERR_INVALID_DEVICE_NAME},
        {"the drive's letter, any case", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, "cdaudio",
         "d:\\Track01.cda", 0},
        {"another letter", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, "cdaudio", "E:", MCIERR_INVALID_FILE},
        {"a null element", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, "cdaudio", nullptr,
         MCIERR_INVALID_FILE},
        {"an element without its flag", MCI_OPEN_TYPE, "cdaudio", "E:", 0},
        {"an element by id", MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_ELEMENT_ID, "cdaudio",
         MAKEINTRESOURCEA('D'), MCIERR_FLAGS_NOT_COMPATIBLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MCI_OPEN_PARMSA open = {};
        // A marker no open would give back, so that a write by a failed open shows.
        open.wDeviceID = 0xBEEF;
        open.lpstrDeviceType = c.type;
        open.lpstrElementName = c.element;
        EXPECT_EQ(Send(0, MCI_OPEN, c.flags, &open), c.error);
        if (c.error == 0) {
            // The fixture keeps device 1, so a new open gets 2. Closing it at once frees the
            // number for the next row that succeeds.
            EXPECT_EQ(open.wDeviceID, 2u);
            Send(open.wDeviceID, MCI_CLOSE, 0, nullptr);
        } else {
            EXPECT_EQ(open.wDeviceID, 0xBEEFu) << "a failed open writes nothing";
        }
    }
    EXPECT_EQ(Send(0, MCI_OPEN, MCI_OPEN_TYPE, nullptr), MCIERR_NULL_PARAMETER_BLOCK);
}

TEST_F(MciTest, ReadsOnlyTheFieldsItsFlagsName) {
    MCI_PLAY_PARMS play = {};
    play.dwFrom = 0xFFFFFFFF; // would be out of range if it were read
    // The shift binds before the or, giving 0x00010002: track 2, minute 0, second 1, frame 0.
    play.dwTo = 2 | 1 << 16;  // T2 0:01.00
    EXPECT_EQ(Send(device, MCI_PLAY, MCI_TO, &play), 0u);
    MCI_STATUS_PARMS status = {};
    status.dwItem = MCI_STATUS_LENGTH;
    status.dwTrack = 99; // not under MCI_TRACK: the disc's length
    ASSERT_EQ(Send(device, MCI_STATUS, MCI_STATUS_ITEM, &status), 0u);
    // A length comes back as minute, second and frame from the lowest byte up, even under TMSF, so
    // 7 means 7:00.00.
    EXPECT_EQ(status.dwReturn, 7u);
    // The log follows the flags too: dwFrom and dwTrack were filled in but not flagged, and
    // neither appears. Both times are 0.000s because only sim::Advance moves the clock.
    EXPECT_EQ(sim::MciTimeline(),
              "0.000s [1] MCI_PLAY flags=0x0008 to=T2 0:01.00 -> 0\n"
              "0.000s [1] MCI_STATUS flags=0x0100 item=LENGTH -> 0 = 7:00.00\n");
}

TEST_F(MciTest, WritesDwReturnOnlyOnSuccess) {
    MCI_STATUS_PARMS status = {};
    status.dwItem = MCI_STATUS_MODE;
    ASSERT_EQ(Send(device, MCI_STATUS, MCI_STATUS_ITEM, &status), 0u);
    EXPECT_EQ(status.dwReturn, static_cast<DWORD_PTR>(MCI_MODE_STOP));
    sim::FailMciStatus(MCI_STATUS_MODE, MCIERR_HARDWARE);
    // Replaces the mode from the successful call, so that an untouched field can be told from one
    // written again.
    status.dwReturn = 0x1234;
    EXPECT_EQ(Send(device, MCI_STATUS, MCI_STATUS_ITEM, &status),
              static_cast<MCIERROR>(MCIERR_HARDWARE));
    EXPECT_EQ(status.dwReturn, 0x1234u);
    EXPECT_EQ(Send(device, MCI_STATUS, MCI_STATUS_ITEM, nullptr), MCIERR_NULL_PARAMETER_BLOCK);
}

TEST_F(MciTest, PlaysOnTheVirtualClockAndCountsAsAPlatformCall) {
    uint64_t calls = sim::PlatformCalls();
    MCI_PLAY_PARMS play = {};
    // With neither MCI_FROM nor MCI_TO the play runs from the current position, here the start of
    // track 1, to the end of the disc.
    ASSERT_EQ(Send(device, MCI_PLAY, 0, &play), 0u);
    EXPECT_EQ(sim::PlatformCalls(), calls + 1);
    // 2000 ms at 75 frames a second is 150 frames, which with the 150 of the lead-in puts the
    // position at 300.
    sim::Advance(2000);
    EXPECT_EQ(sim::MciMode(), static_cast<uint32_t>(MCI_MODE_PLAY));
    EXPECT_EQ(sim::MciPosition(), 150u + 150u) << "2 s from the first track, after the lead-in";
    // Only 6:58 of the disc is left, so another 7:00 runs past its end. The play stops by itself,
    // and the device stays open.
    sim::Advance(7 * 60 * 1000);
    EXPECT_EQ(sim::MciMode(), static_cast<uint32_t>(MCI_MODE_STOP));
    EXPECT_EQ(sim::MciOpenDevices(), 1u);
}

TEST_F(MciTest, RendersTheLogAsJsonLines) {
    // The 2 picks the second MCI_STOP: the first succeeds and the next returns MCIERR_HARDWARE,
    // logged as 262. The message is logged as a number too, MCI_STOP being 2056.
    sim::FailMci(MCI_STOP, MCIERR_HARDWARE, 2);
    MCI_GENERIC_PARMS generic = {};
    Send(device, MCI_STOP, 0, &generic);
    sim::Advance(1500);
    Send(device, MCI_STOP, 0, &generic);
    EXPECT_EQ(sim::MciLogJson(),
              "{\"ms\": 0, \"device\": 1, \"msg\": 2056, \"flags\": 0, \"result\": 0}\n"
              "{\"ms\": 1500, \"device\": 1, \"msg\": 2056, \"flags\": 0, \"result\": 262}\n");
}

TEST_F(MciTest, ResetForgetsDiscDevicesFaultsAndLog) {
    // Armed but never triggered, so that a fault is still pending for the reset to clear. The disc
    // and the open device come from SetUp.
    sim::FailMci(MCI_STOP, MCIERR_HARDWARE);
    sim::Reset();
    EXPECT_TRUE(sim::MciLog().empty());
    EXPECT_EQ(sim::MciOpenDevices(), 0u);
    EXPECT_EQ(sim::MciMode(), static_cast<uint32_t>(MCI_MODE_NOT_READY));
    EXPECT_TRUE(sim::CdDrive().faults.empty());
}

} // namespace

namespace {

// Needs no case for MM_MCINOTIFY, since Notifications takes those messages off the queue without
// dispatching them.
LRESULT CALLBACK Plain(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The MM_MCINOTIFY messages waiting for a window, as (status, device) pairs.
std::vector<std::pair<WPARAM, LPARAM>> Notifications(HWND window) {
    std::vector<std::pair<WPARAM, LPARAM>> out;
    MSG message;
    // Using the message as both ends of the range leaves the window's other messages queued.
    // Removing each match means a second call would return only newer ones.
    while (PeekMessageA(&message, window, MM_MCINOTIFY, MM_MCINOTIFY, PM_REMOVE))
        out.emplace_back(message.wParam, message.lParam);
    return out;
}

// One long sequence on the fixture's device. Requests with MCI_NOTIFY leave their messages queued
// until the end, where their order is checked as a whole, so adding or moving such a request
// changes the expected list.
TEST_F(MciTest, ReadsAndWritesTheRecordsOfEveryCommandAndPostsNotifications) {
    WNDCLASSA type = {};
    type.lpfnWndProc = Plain;
    type.lpszClassName = "mci test";
    ASSERT_NE(RegisterClassA(&type), 0);
    HWND window =
        CreateWindowExA(0, "mci test", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    DWORD_PTR callback = reinterpret_cast<DWORD_PTR>(window);

    MCI_OPEN_PARMSA open = {};
    open.lpstrDeviceType = "cdaudio";
    open.lpstrElementName = "d:\\Track01.cda";
    ASSERT_EQ(Send(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open), 0u);
    // The path above opened by its drive letter alone; a lone backslash has no letter to match and
    // is refused. The successful open stays open as a second device, but the commands below go on
    // using `device`.
    open.lpstrElementName = "\\";
    EXPECT_EQ(Send(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open),
              static_cast<MCIERROR>(MCIERR_INVALID_FILE));

    MCI_GETDEVCAPS_PARMS caps = {};
    caps.dwItem = MCI_GETDEVCAPS_DEVICE_TYPE;
    ASSERT_EQ(Send(device, MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM, &caps), 0u);
    EXPECT_EQ(caps.dwReturn, static_cast<DWORD>(MCI_DEVTYPE_CD_AUDIO));

    char text[16] = "";
    MCI_INFO_PARMSA info = {callback, text, sizeof text};
    ASSERT_EQ(Send(device, MCI_INFO, MCI_INFO_MEDIA_IDENTITY | MCI_NOTIFY, &info), 0u);
    EXPECT_EQ(std::string(text), std::to_string(cddrive::MediaIdentity(sim::CdDrive())));
    // The record itself is given this time; a missing text buffer inside it is refused with the
    // same error as a missing record.
    info.lpstrReturn = nullptr;
    EXPECT_EQ(Send(device, MCI_INFO, MCI_INFO_PRODUCT, &info), MCIERR_NULL_PARAMETER_BLOCK);

    MCI_SET_PARMS set = {};
    set.dwAudio = MCI_SET_AUDIO_LEFT;
    ASSERT_EQ(Send(device, MCI_SET, MCI_SET_AUDIO | MCI_SET_OFF, &set), 0u);
    EXPECT_EQ(sim::CdDrive().audioOff, 1u);

    // The end is 0x00020001, track 1 at second 2, so the play lasts two seconds. Its callback is
    // used only because MCI_NOTIFY is among the flags.
    MCI_PLAY_PARMS play = {callback, 1, 1 | 2 << 16}; // T1 0:00.00 to T1 0:02.00
    ASSERT_EQ(Send(device, MCI_PLAY, MCI_FROM | MCI_TO | MCI_NOTIFY, &play), 0u);
    MCI_SEEK_PARMS seek = {callback, 2}; // T2
    // A quarter of the way through the play, so the seek finds it still running and its
    // notification becomes SUPERSEDED, ahead of the seek's own.
    sim::Advance(500);
    ASSERT_EQ(Send(device, MCI_SEEK, MCI_TO | MCI_NOTIFY, &seek), 0u);
    // Track 2 starts four minutes after track 1: 150 + 4 * 60 * 75 = 18150.
    EXPECT_EQ(sim::MciPosition(), 150u + cddrive::Frames(4, 0, 0));
    ASSERT_EQ(Send(device, MCI_PLAY, MCI_FROM | MCI_TO | MCI_NOTIFY, &play), 0u);
    // Longer than the two seconds played, so the second play reaches its end and reports success.
    sim::Advance(3000);
    using Pair = std::pair<WPARAM, LPARAM>;
    EXPECT_EQ(Notifications(window), (std::vector<Pair>{{MCI_NOTIFY_SUCCESSFUL, 1},
                                                        {MCI_NOTIFY_SUPERSEDED, 1},
                                                        {MCI_NOTIFY_SUCCESSFUL, 1},
                                                        {MCI_NOTIFY_SUCCESSFUL, 1}}))
        << "info; the play superseded by the seek, the seek; the second play heard out";
}

} // namespace
