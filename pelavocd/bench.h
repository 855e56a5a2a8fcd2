// The drive of this process and what the driver keeps beside it, shared by
// the driver's parts: the settings that make it (settings.cpp), its log
// (log.cpp), its playback on the audio clock (playback.cpp) and the mapping of
// driver messages onto it (driver.cpp). One for the process: each process that
// opens the device has a drive of its own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "cddrive/cddrive.h"
#include "pelavocd/clock.h"
#include "pelavocd/sound.h"

namespace pelavocd {

// A request the log has written, and how often the same has come since: a
// wait asks the drive's mode on every pass of the program's loop.
struct LogRepeats {
    std::string request; // its JSON after the time
    uint64_t count = 0;
    uint64_t fromMs = 0, untilMs = 0;
};

// The drive and what it needs, one for the process: each process that opens
// the device has a drive of its own.
struct Bench {
    cddrive::Drive drive;
    HANDLE log = INVALID_HANDLE_VALUE;
    std::map<DWORD_PTR, uint32_t> devices; // driver instance -> the drive's device id
    std::map<DWORD_PTR, UINT> winmmIds;    // driver instance -> winmm's id, for notifications
    DWORD_PTR nextInstance = 0x100;
    LARGE_INTEGER frequency{};
    LARGE_INTEGER origin{}; // the counter when the drive was set up
    uint64_t originMs = 0;  // how long the process had run by then
    DriveClock clock;
    SoundSettings soundSettings;
    Sound* sound = nullptr; // started at the first open
    OrderKind posted = OrderKind::Drop;
    uint32_t playSerial = 0; // the order of the drive's current play
    uint32_t playEnd = 0;    // the frame before which it ends
    bool workerLostSaid = false;
    bool holdLateSaid = false;
    bool watched = false;         // the disc is the user's setting, followed while it runs
    HKEY discKey = nullptr;       // the user's drive key, watched
    HANDLE discChanged = nullptr; // set when the key's values change
    std::string discPath;         // the user's disc in the drive now; empty: none
    LogRepeats repeats;           // the log's run of one request asked again and again
};

extern Bench* bench;

// Milliseconds the process has been running: the clock of the log, so log
// times read like simwin's, from the program's start.
uint64_t WallMs();

// Makes the bench from the settings; false (and the reason in the log's
// place) when they cannot be read.
bool SetUp();
// Ends the sound and frees the bench.
void TearDown();
// Whether a disc is given at all (the environment or the user's setting):
// without one, the driver hands its requests to the driver it replaced.
bool DiscChosen();
// Takes in a change of the user's disc since the last request.
void FollowUserDisc();

// The log: one JSON line a request, and the driver's notes.
void WriteLine(const std::string& line);
void WriteNote(const std::string& text);
// Writes the count of a run of repeats that the log holds back.
void EndRepeats();
// What the user must hear of (a refused disc, a lost sound device): the
// debug output and the notes file, whatever the settings.
void TellUser(const std::string& text);
void SoundFigures();
void WriteLog();

// Carries out one request on the drive on the audio clock and has the sound
// follow what the drive now does.
cddrive::Reply Send(const cddrive::Request& request);
// Holds the caller until the drive's play is over (MCI_WAIT).
void WaitForPlay();
// Brings the drive to the audio clock's now without a request (a play that
// has been heard to its end stops).
void PollDrive();

// The drive's notifications (notify.cpp): posted through winmm to their
// windows, under winmm's id of their device. The watcher thread posts a
// play's when it has been heard out; everything that touches the bench holds
// its lock.
void PostNotices();
void StartWatcher();
void StopWatcher();
void LockBench();
void UnlockBench();

} // namespace pelavocd
