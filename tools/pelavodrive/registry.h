// The registry through the wide calls, names in UTF-8, and the journal of
// what an install changed, so that a failure puts every change back.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace pelavodrive {

// A value as it is stored: its type and bytes (UTF-16 for text).
struct Value {
    DWORD type = REG_NONE;
    std::string bytes;
};

// False when the key or the value is not there.
bool ReadValue(HKEY root, const std::string& key, const std::string& name, REGSAM view,
               Value& value);
// A text value as UTF-8, without its terminating zero; "" when it is not
// there or holds no text.
std::string ReadText(HKEY root, const std::string& key, const std::string& name, REGSAM view);
Value TextValue(const std::string& utf8);
std::string TextOf(const Value& value);
bool KeyExists(HKEY root, const std::string& key, REGSAM view);

LONG WriteValue(HKEY root, const std::string& key, const std::string& name, REGSAM view,
                const Value& value);
LONG DeleteValue(HKEY root, const std::string& key, const std::string& name, REGSAM view);
// Deletes a key that holds no value and no subkey; success when it is not there.
LONG DeleteKeyIfEmpty(HKEY root, const std::string& key, REGSAM view);

// What was changed, newest last, with how to undo each change.
struct Journal {
    std::vector<std::function<void()>> undo;
    void Undo();
};

// A key made, with its parents that were not there, each undone by its
// deletion.
LONG MakeKey(Journal& journal, HKEY root, const std::string& key, REGSAM view);
// A value written, undone by writing back what was there (or deleting it).
LONG SetValue(Journal& journal, HKEY root, const std::string& key, const std::string& name,
              REGSAM view, const Value& value);

} // namespace pelavodrive
