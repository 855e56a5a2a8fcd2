// The driver's state for this process, with its one owner: the record below
// is made at DRV_LOAD and freed at DRV_FREE (state.cpp), both under its lock,
// and every part of the driver (the settings that make it, its log, its
// playback on the audio clock, the notifications, the hand-off to the driver
// it replaced) reaches it only while holding that lock. Each process that
// opens the device has a drive of its own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "cddrive/cddrive.h"
#include "cddrive/fold.h"
#include "pelavocd/clock.h"
#include "pelavocd/sound.h"

namespace pelavocd {

using DriverEntry = LRESULT(CALLBACK*)(DWORD_PTR, HDRVR, UINT, LPARAM, LPARAM);

// The driver that install replaced, while this load is handed to it (no disc
// was chosen at the load), with the instances winmm opened on it, so that an
// insert can take them over.
struct Replaced {
    HMODULE module = nullptr;
    DriverEntry entry = nullptr;
    HDRVR load = nullptr;               // winmm's handle of the load
    std::map<DWORD_PTR, UINT> winmmIds; // its instance -> winmm's id of the device
    std::map<DWORD_PTR, HDRVR> handles; // its instance -> winmm's handle of it
    std::map<DWORD_PTR, bool> opened;   // its instance -> a device is open on it
    uint32_t calling = 0;               // calls into it under way, made without the lock
};

// The watcher thread: it follows the user's disc and posts a play's
// notification when it has been heard out, with no request from the program.
struct Watcher {
    HANDLE thread = nullptr;
    HANDLE quit = nullptr; // the thread's own: it closes it as it ends
};

struct DriverState {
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
    uint32_t playSerial = 0;      // the order of the drive's current play
    uint32_t playEnd = 0;         // the frame before which it ends
    uint32_t said = 0;            // notes said once for the process (Once)
    bool watched = false;         // the disc is the user's setting, followed while it runs
    HKEY discKey = nullptr;       // the user's drive key, watched
    HANDLE discChanged = nullptr; // set when the key's values change
    std::string discPath;         // the user's disc in the drive now; empty: none
    cddrive::Folder folded;       // the log's requests asked again and again, held back
    Replaced replaced;
    Watcher watcher;
};

// Null outside a load, and to a caller that does not hold the lock.
extern DriverState* state;

// DRV_LOAD: a new state from the settings (or a hand-off to the replaced
// driver); false when the settings cannot be read.
bool Load(HDRVR load);
// DRV_FREE: ends the sound and the watcher and frees the state.
void Free();
void LockState();
void UnlockState();
// Lets the lock go for ms and takes it again; false when the state was freed
// or made anew meanwhile, so the caller's request has no drive to go on with.
bool SleepUnlocked(DWORD ms);
// Which state this is: a caller that lets the lock go compares it after.
uint32_t Generation();

// Things the driver says once for the process (a failed platform call, a
// late worker): each a bit of DriverState::said.
enum Said : uint32_t {
    kSaidWorkerLost = 1u << 0,
    kSaidHoldLate = 1u << 1,
    kSaidWatch = 1u << 2,
    kSaidWatcher = 1u << 3,
    kSaidSwapLate = 1u << 4,
    kSaidNoWorker = 1u << 5,
    kSaidLogWrite = 1u << 6,
};
// Writes the note the first time `what` is said.
void SayOnce(Said what, const std::string& text);

// Milliseconds the process has been running: the clock of the log, so log
// times read like simwin's, from the program's start.
uint64_t WallMs();

// The settings (settings.cpp): the drive's disc, faults, log, sound and
// letter; false (and the reason told to the user) when they cannot be read.
bool ReadSettings();
// Frees what the settings opened: the log, the watched key.
void CloseSettings();
// Whether a disc is given at all (the environment or the user's setting):
// without one, the driver hands its requests to the driver it replaced.
bool DiscChosen();
// Takes in a change of the user's disc, if there was one: the watcher calls
// it as soon as the key changes.
void FollowUserDisc();

// The log: one JSON line a request, and the driver's notes.
void WriteLine(const std::string& line);
void WriteNote(const std::string& text);
// Writes what the log holds back: the count of a run of repeats, requests
// that might have begun one.
void EndRepeats();
// What the user must hear of (a refused disc, a lost sound device): the
// debug output and the notes file, whatever the settings.
void TellUser(const std::string& text);
void SoundFigures();
void WriteLog();

// Carries out one request on the drive on the audio clock and has the sound
// follow what the drive now does.
cddrive::Reply Send(const cddrive::Request& request);
// Holds the caller until the drive's play is over (MCI_WAIT); false when the
// state went meanwhile (SleepUnlocked).
bool WaitForPlay();
// Brings the drive to the audio clock's now without a request (a play that
// has been heard to its end stops).
void PollDrive();
// Ends the sound at once and forgets what the worker was told: the disc is
// going.
void DropSound();
// Starts the sound with the first device open, so that the audio device is
// running (on silence) by the first play and none of its first samples is lost.
void StartSoundOnce();

// The drive's notifications (notify.cpp): posted through winmm to their
// windows, under winmm's id of their device.
void PostNotices();

// The hand-off (handoff.cpp). At the load with no disc chosen: hands the
// load to the replaced driver when install kept one (false: none to hand to,
// or it refused the load).
bool HandOffLoad(HDRVR load);
// True when the message went to the replaced driver, with its answer in
// result. Called with the lock held; lets it go for the call.
bool HandOff(DWORD_PTR instance, HDRVR driver, UINT message, LPARAM first, LPARAM second,
             LRESULT& result);
// A disc has come while the load is handed off: closes the replaced
// driver's instances and takes them, and their open devices, over. False
// while a call into it is under way (the watcher tries again).
bool TakeOver();
// Ends the hand-off at DRV_FREE with the replaced driver's answer.
LRESULT EndHandOff();

} // namespace pelavocd
