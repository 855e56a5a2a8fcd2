// Control of the clipboard from "another program", and a look at its content.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

// Another program opens the clipboard and keeps it open until released.
void HoldClipboard();
void ReleaseClipboard();
// Whether anybody has the clipboard open.
bool ClipboardOpen();
// Another program puts text on the clipboard (open, empty, set, close).
void PutClipboardText(const std::string& text);
// The CF_TEXT content up to its NUL (or the block's end); nothing when there is none.
std::optional<std::string> ClipboardText();
// How many times the clipboard was emptied, by anybody.
uint32_t ClipboardChanges();

} // namespace sim
