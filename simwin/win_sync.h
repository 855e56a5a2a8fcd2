// simwin declarations: mutexes and waiting for them.
#pragma once

#include "simwin/win_file.h"
#include "simwin/win_types.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define ERROR_ALREADY_EXISTS 183L
#define ERROR_NOT_OWNER 288L

// A named mutex is one object for every process that names it; the handle
// belongs to the process that made it. Closed with CloseHandle.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);
// Simulated processes nest on one thread: a mutex that another process owns
// cannot be released while this one waits, so the wait lasts its whole
// timeout on the virtual clock and gives WAIT_TIMEOUT. An INFINITE wait for
// one would never end and fails the test.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
