// simwin: the clipboard, one for all programs. A program opens it, empties it
// to take it over, hands it data blocks (which then belong to the clipboard,
// freed when replaced) and closes it; "another program" can hold it open so
// that every OpenClipboard fails meanwhile.
#include "simwin/internal.h"
#include "simwin/internal_user.h"
#include "simwin/sim_clipboard.h"
#include "simwin/sim_process.h"
#include "simwin/win_clipboard.h"
#include "simwin/win_memory.h"

#include <cstring>
#include <map>

namespace {

struct Clipboard {
    bool heldByOther = false;
    bool open = false;
    unsigned openProcess = 0;
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    std::map<UINT, HANDLE> data;
    uint32_t changes = 0;
};

Clipboard clipboard;

bool OpenedByCaller() {
    return clipboard.open && clipboard.openProcess == sim::CurrentProcess();
}

// Blocks of the text formats are global memory; the clipboard frees them.
void Discard(UINT format, HANDLE data) {
    if (data && format != CF_BITMAP) GlobalFree(data);
}

void Empty() {
    for (auto& [format, data] : clipboard.data)
        Discard(format, data);
    clipboard.data.clear();
    ++clipboard.changes;
}

} // namespace

BOOL OpenClipboard(HWND owner) {
    sim::detail::CountCall("OpenClipboard");
    if (sim::detail::CallFails("OpenClipboard") || clipboard.heldByOther) return FALSE;
    if (clipboard.open) return OpenedByCaller() && clipboard.openWindow == owner;
    clipboard.open = true;
    clipboard.openProcess = sim::CurrentProcess();
    clipboard.openWindow = owner;
    return TRUE;
}

BOOL EmptyClipboard() {
    sim::detail::CountCall("EmptyClipboard");
    if (!OpenedByCaller()) return FALSE;
    Empty();
    clipboard.owner = clipboard.openWindow;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    sim::detail::CountCall("SetClipboardData");
    if (!OpenedByCaller() || sim::detail::CallFails("SetClipboardData")) return nullptr;
    auto it = clipboard.data.find(format);
    if (it != clipboard.data.end() && it->second != data) Discard(format, it->second);
    clipboard.data[format] = data;
    return data;
}

HANDLE GetClipboardData(UINT format) {
    sim::detail::CountCall("GetClipboardData");
    if (!OpenedByCaller()) return nullptr;
    auto it = clipboard.data.find(format);
    return it == clipboard.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    sim::detail::CountCall("IsClipboardFormatAvailable");
    return clipboard.data.count(format) != 0;
}

BOOL CloseClipboard() {
    sim::detail::CountCall("CloseClipboard");
    if (!OpenedByCaller()) return FALSE;
    clipboard.open = false;
    clipboard.openWindow = nullptr;
    return TRUE;
}

namespace sim {

void HoldClipboard() {
    clipboard.heldByOther = true;
}

void ReleaseClipboard() {
    clipboard.heldByOther = false;
}

bool ClipboardOpen() {
    return clipboard.heldByOther || clipboard.open;
}

void PutClipboardText(const std::string& text) {
    if (ClipboardOpen()) return; // like any program, it cannot get in meanwhile
    Empty();
    clipboard.owner = nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block) return;
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    clipboard.data[CF_TEXT] = block;
}

std::optional<std::string> ClipboardText() {
    auto it = clipboard.data.find(CF_TEXT);
    if (it == clipboard.data.end() || !it->second) return std::nullopt;
    const char* bytes = static_cast<const char*>(GlobalLock(it->second));
    if (!bytes) return std::nullopt;
    std::string text(bytes, strnlen(bytes, GlobalSize(it->second)));
    GlobalUnlock(it->second);
    return text;
}

uint32_t ClipboardChanges() {
    return clipboard.changes;
}

} // namespace sim

namespace sim::detail {

void CloseClipboardOf(unsigned process) {
    if (clipboard.open && clipboard.openProcess == process) {
        clipboard.open = false;
        clipboard.openWindow = nullptr;
    }
}

// The blocks themselves go with the rest of global memory in the memory reset.
void ResetClipboard() {
    clipboard = Clipboard{};
}

} // namespace sim::detail
