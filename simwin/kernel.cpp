// simwin: the kernel's command line and string copy.
#include "simwin/internal.h"
#include "simwin/internal_user.h"
#include "simwin/win_kernel.h"

#include <cstring>

// Returns the current process record's own buffer, so writes through it change the record;
// lstrcpyA needs a destination large enough for text and terminator.
LPSTR GetCommandLineA() {
    sim::detail::CountCall("GetCommandLineA");
    return sim::detail::CurrentProcessRecord().commandLine.data();
}

LPSTR lstrcpyA(LPSTR dest, LPCSTR source) {
    sim::detail::CountCall("lstrcpyA");
    if (!dest || !source) return nullptr;
    return std::strcpy(dest, source);
}
