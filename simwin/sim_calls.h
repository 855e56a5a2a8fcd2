// Platform calls: an optional trace of their names, and failure injection.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sim {

// While on, every platform call's name is recorded in order (off after Reset).
void TraceCalls(bool on);
std::vector<std::string> CallTrace();

// Runs fn once, the next time the named function is entered, before it does
// anything: a second start there plays two processes interleaved at that call.
void BeforeCall(const char* function, std::function<void()> fn);

// Makes the n-th call of the named function from now on fail (1 = the next
// one) the way the platform reports failure; 0 turns it off. Functions that
// honour it: RegisterClassA, CreateWindowExA, LoadBitmapA, LoadIconA,
// CreateCompatibleDC, GlobalAddAtomA, OpenClipboard, SetClipboardData.
void FailCall(const char* function, unsigned n = 1);

} // namespace sim
