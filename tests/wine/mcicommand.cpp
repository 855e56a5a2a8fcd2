// An MCI program that speaks to the CD drive through mciSendCommand, with a
// window of its own for the notifications. Each argument is one request,
// "MESSAGE FLAGS [field=value]..." (numbers in C notation: 0x814 0x102
// item=2), sent to the device it opened last; the fields are those of the
// message's record: from, to, item, track, format, audio, type and element
// (open's strings), size (the info buffer's characters). A record is always
// given, with the window as its callback. "sleep N" waits N ms, taking the
// notifications meanwhile. Prints one line a request, "REQUEST -> ERROR
// RETURN": the dwReturn of status and capabilities, the device of an open,
// the text of an info; and "notify STATUS DEVICE" a notification.
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/wine/notifywindow.h"

namespace {

struct Fields {
    DWORD from = 0, to = 0, item = 0, track = 0, format = 0, audio = 0, size = 256;
    std::string type = "cdaudio", element;
};

Fields Read(char* text, UINT* message, DWORD* flags) {
    Fields f;
    char* word = std::strtok(text, " ");
    *message = static_cast<UINT>(std::strtoul(word, nullptr, 0));
    *flags = static_cast<DWORD>(std::strtoul(std::strtok(nullptr, " "), nullptr, 0));
    while ((word = std::strtok(nullptr, " ")) != nullptr) {
        char* value = std::strchr(word, '=');
        if (value == nullptr) continue;
        *value++ = 0;
        DWORD number = static_cast<DWORD>(std::strtoul(value, nullptr, 0));
        std::string key = word;
        if (key == "from") f.from = number;
        if (key == "to") f.to = number;
        if (key == "item") f.item = number;
        if (key == "track") f.track = number;
        if (key == "format") f.format = number;
        if (key == "audio") f.audio = number;
        if (key == "size") f.size = number;
        if (key == "type") f.type = value;
        if (key == "element") f.element = value;
    }
    return f;
}

// Sends one request; what it hands back goes into `out`.
MCIERROR Send(MCIDEVICEID& device, UINT message, DWORD flags, const Fields& f, DWORD_PTR window,
              std::string& out) {
    char text[256] = "";
    DWORD_PTR value = 0;
    MCIERROR error = 0;
    if (message == MCI_OPEN) {
        MCI_OPEN_PARMSA open = {window, 0, f.type.c_str(), f.element.c_str(), nullptr};
        error = mciSendCommandA(0, message, flags, reinterpret_cast<DWORD_PTR>(&open));
        if (error == 0) device = open.wDeviceID;
        value = open.wDeviceID;
    } else if (message == MCI_STATUS) {
        MCI_STATUS_PARMS status = {window, 0, f.item, f.track};
        error = mciSendCommandA(device, message, flags, reinterpret_cast<DWORD_PTR>(&status));
        value = status.dwReturn;
    } else if (message == MCI_GETDEVCAPS) {
        MCI_GETDEVCAPS_PARMS caps = {window, 0, f.item};
        error = mciSendCommandA(device, message, flags, reinterpret_cast<DWORD_PTR>(&caps));
        value = caps.dwReturn;
    } else if (message == MCI_INFO) {
        MCI_INFO_PARMSA info = {window, text, f.size < sizeof text ? f.size : sizeof text};
        error = mciSendCommandA(device, message, flags, reinterpret_cast<DWORD_PTR>(&info));
        out = text;
        return error;
    } else if (message == MCI_SET) {
        MCI_SET_PARMS set = {window, f.format, f.audio};
        error = mciSendCommandA(device, message, flags, reinterpret_cast<DWORD_PTR>(&set));
    } else if (message == MCI_SEEK) {
        MCI_SEEK_PARMS seek = {window, f.to};
        error = mciSendCommandA(device, message, flags, reinterpret_cast<DWORD_PTR>(&seek));
    } else {
        MCI_PLAY_PARMS play = {window, f.from, f.to}; // begins as every other record does
        error = mciSendCommandA(device, message, flags, reinterpret_cast<DWORD_PTR>(&play));
    }
    out = std::to_string(static_cast<unsigned long>(value));
    return error;
}

} // namespace

int main(int argc, char** argv) {
    HWND window = NotifyWindow();
    MCIDEVICEID device = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "sleep ", 6) == 0) {
            Pump(window, static_cast<DWORD>(std::atoi(argv[i] + 6)));
            continue;
        }
        std::string line = argv[i];
        UINT message = 0;
        DWORD flags = 0;
        Fields fields = Read(argv[i], &message, &flags);
        std::string out;
        MCIERROR error =
            Send(device, message, flags, fields, reinterpret_cast<DWORD_PTR>(window), out);
        std::printf("%s -> %lu %s\n", line.c_str(), static_cast<unsigned long>(error), out.c_str());
        std::fflush(stdout);
    }
    Pump(window, 0);
    return 0;
}
