// Built against the real Windows headers, apart from the rest of linkcheck.exe.
#include "tools/linkcheck/realmci.h"

#include <windows.h>
#include <mmsystem.h>

#include "pelavocd/keys.h"

namespace linkcheck {

uint32_t RealMciSend(uint32_t device, uint32_t message, uintptr_t flags, uintptr_t record) {
    return mciSendCommandA(device, message, flags, record);
}

std::string RealMciErrorWords(uint32_t error) {
    char words[256];
    return mciGetErrorStringA(error, words, sizeof words) ? std::string(words) : std::string();
}

std::string InsertedDisc() {
    return pelavocd::UserDisc();
}

} // namespace linkcheck
