#include "tools/pelavodrive/registry.h"

#include "cddrive/utf16.h"
#include "pelavocd/keys.h"

namespace pelavodrive {
namespace {

using cddrive::Utf16Of;

std::string ParentOf(const std::string& key) {
    const size_t cut = key.rfind('\\');
    return cut == std::string::npos ? std::string() : key.substr(0, cut);
}

} // namespace

bool ReadValue(HKEY root, const std::string& key, const std::string& name, REGSAM view,
               Value& value) {
    return pelavocd::ReadWideValue(root, Utf16Of(key), Utf16Of(name), view, value.type,
                                   value.bytes);
}

std::string TextOf(const Value& value) {
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return "";
    return pelavocd::WideText(value.bytes);
}

std::string ReadText(HKEY root, const std::string& key, const std::string& name, REGSAM view) {
    Value value;
    return ReadValue(root, key, name, view, value) ? TextOf(value) : std::string();
}

Value TextValue(const std::string& utf8) {
    const std::wstring wide = Utf16Of(utf8);
    Value value;
    value.type = REG_SZ;
    value.bytes.assign(reinterpret_cast<const char*>(wide.c_str()),
                       (wide.size() + 1) * sizeof(wchar_t));
    return value;
}

bool KeyExists(HKEY root, const std::string& key, REGSAM view) {
    HKEY opened;
    if (RegOpenKeyExW(root, Utf16Of(key).c_str(), 0, KEY_QUERY_VALUE | view, &opened) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

LONG WriteValue(HKEY root, const std::string& key, const std::string& name, REGSAM view,
                const Value& value) {
    HKEY opened;
    LONG status = RegOpenKeyExW(root, Utf16Of(key).c_str(), 0, KEY_SET_VALUE | view, &opened);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExW(opened, Utf16Of(name).c_str(), 0, value.type,
                            reinterpret_cast<const BYTE*>(value.bytes.data()),
                            static_cast<DWORD>(value.bytes.size()));
    RegCloseKey(opened);
    return status;
}

LONG DeleteValue(HKEY root, const std::string& key, const std::string& name, REGSAM view) {
    HKEY opened;
    LONG status = RegOpenKeyExW(root, Utf16Of(key).c_str(), 0, KEY_SET_VALUE | view, &opened);
    if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
    status = RegDeleteValueW(opened, Utf16Of(name).c_str());
    RegCloseKey(opened);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

LONG DeleteKeyIfEmpty(HKEY root, const std::string& key, REGSAM view) {
    HKEY opened;
    LONG status = RegOpenKeyExW(root, Utf16Of(key).c_str(), 0, KEY_QUERY_VALUE | view, &opened);
    if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
    DWORD subkeys = 0, values = 0;
    status = RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                              &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS || subkeys != 0 || values != 0) return status;
    status = RegDeleteKeyExW(root, Utf16Of(key).c_str(), view, 0);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

void Journal::Undo() {
    while (!undo.empty()) {
        undo.back()();
        undo.pop_back();
    }
}

LONG MakeKey(Journal& journal, HKEY root, const std::string& key, REGSAM view) {
    if (KeyExists(root, key, view)) return ERROR_SUCCESS;
    const std::string parent = ParentOf(key);
    if (!parent.empty()) {
        LONG status = MakeKey(journal, root, parent, view);
        if (status != ERROR_SUCCESS) return status;
    }
    HKEY made;
    DWORD disposition = 0;
    LONG status = RegCreateKeyExW(root, Utf16Of(key).c_str(), 0, nullptr, 0, KEY_QUERY_VALUE | view,
                                  nullptr, &made, &disposition);
    if (status != ERROR_SUCCESS) return status;
    RegCloseKey(made);
    if (disposition == REG_CREATED_NEW_KEY)
        journal.undo.push_back([=] { RegDeleteKeyExW(root, Utf16Of(key).c_str(), view, 0); });
    return ERROR_SUCCESS;
}

LONG SetValue(Journal& journal, HKEY root, const std::string& key, const std::string& name,
              REGSAM view, const Value& value) {
    LONG status = MakeKey(journal, root, key, view);
    if (status != ERROR_SUCCESS) return status;
    Value before;
    const bool had = ReadValue(root, key, name, view, before);
    status = WriteValue(root, key, name, view, value);
    if (status != ERROR_SUCCESS) return status;
    journal.undo.push_back([=] {
        if (had)
            WriteValue(root, key, name, view, before);
        else
            DeleteValue(root, key, name, view);
    });
    return ERROR_SUCCESS;
}

} // namespace pelavodrive
