// simwin: the global atom table. One table serves every simulated process, as
// the platform's does, so an atom outlives the process that added it. String
// atoms take the values 0xC000 to 0xFFFF; names are matched without regard to
// case and keep the spelling of the first add.
#include "simwin/internal.h"
#include "simwin/internal_user.h"
#include "simwin/sim_atom.h"
#include "simwin/win_atom.h"

#include <cstring>
#include <map>
#include <string>

namespace {

struct Entry {
    std::string name;
    unsigned references;
};

std::map<ATOM, Entry> table;

constexpr ATOM kFirstString = 0xC000;
constexpr size_t kMaxName = 255;

bool SameName(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

// An integer atom: MAKEINTATOM(n), or "#n" in decimal; 0 when name is neither
// or n is outside 1..0xBFFF.
bool IntegerAtom(LPCSTR name, ATOM* atom) {
    uintptr_t value = reinterpret_cast<uintptr_t>(name);
    if ((value >> 16) == 0) {
        *atom = value < kFirstString ? ATOM(value) : 0;
        return true;
    }
    if (name[0] != '#' || name[1] == 0) return false;
    unsigned long n = 0;
    for (const char* p = name + 1; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + unsigned(*p - '0');
        if (n >= kFirstString) n = kFirstString; // saturate: out of range either way
    }
    *atom = n < kFirstString ? ATOM(n) : 0;
    return true;
}

ATOM FindString(LPCSTR name) {
    for (auto& [atom, entry] : table)
        if (SameName(entry.name, name)) return atom;
    return 0;
}

ATOM FreeSlot() {
    ATOM atom = kFirstString;
    for (auto& [used, entry] : table) {
        if (used != atom) break;
        if (atom == 0xFFFF) return 0;
        ++atom;
    }
    return atom;
}

} // namespace

ATOM GlobalAddAtomA(LPCSTR name) {
    sim::detail::CountCall("GlobalAddAtomA");
    if (sim::detail::CallFails("GlobalAddAtomA") || !name) return 0;
    ATOM atom = 0;
    if (IntegerAtom(name, &atom)) return atom;
    size_t length = std::strlen(name);
    if (length == 0 || length > kMaxName) return 0;
    if ((atom = FindString(name)) != 0) {
        ++table[atom].references;
        return atom;
    }
    if ((atom = FreeSlot()) == 0) return 0; // the table is full
    table[atom] = Entry{name, 1};
    return atom;
}

ATOM GlobalFindAtomA(LPCSTR name) {
    sim::detail::CountCall("GlobalFindAtomA");
    if (!name) return 0;
    ATOM atom = 0;
    if (IntegerAtom(name, &atom)) return atom;
    return FindString(name);
}

UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size) {
    sim::detail::CountCall("GlobalGetAtomNameA");
    if (!buffer || size <= 0 || atom == 0) return 0;
    std::string name;
    if (atom < kFirstString) {
        name = "#"; // appended, not "#" + ...: GCC 12 at -O3 warns falsely on that (-Wrestrict)
        name += std::to_string(atom);
    } else {
        auto it = table.find(atom);
        if (it == table.end()) return 0;
        name = it->second.name;
    }
    size_t length = std::min(name.size(), size_t(size) - 1);
    std::memcpy(buffer, name.data(), length);
    buffer[length] = 0;
    return UINT(length);
}

ATOM GlobalDeleteAtom(ATOM atom) {
    sim::detail::CountCall("GlobalDeleteAtom");
    if (atom < kFirstString) return 0; // integer atoms are not stored
    auto it = table.find(atom);
    if (it == table.end()) return atom;
    if (--it->second.references == 0) table.erase(it);
    return 0;
}

namespace sim {

size_t LiveAtoms() {
    return table.size();
}

std::optional<std::string> AtomName(ATOM atom) {
    auto it = table.find(atom);
    if (it == table.end()) return std::nullopt;
    return it->second.name;
}

unsigned AtomReferences(ATOM atom) {
    auto it = table.find(atom);
    return it == table.end() ? 0 : it->second.references;
}

} // namespace sim

namespace sim::detail {

void ResetAtoms() {
    table.clear();
}

} // namespace sim::detail
