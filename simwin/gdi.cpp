// simwin: drawing contexts, bitmaps and stock objects, with every BitBlt
// recorded; and the program's resources, read from the real files that the
// resource script of res/ names, so sizes come from the shipped assets.
#include "simwin/internal.h"
#include "simwin/internal_user.h"
#include "simwin/sim_clock.h"
#include "simwin/sim_gdi.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Hands out made-up numeric handles for drawing contexts and bitmaps and keeps what each stands
// for in maps, so a call first looks its handle up and refuses an unknown one. Loading goes from a
// numeric name through the resource script to a file, which is parsed before any handle is given.
// No pixels are ever copied between contexts: BitBlt only appends a record for later inspection.
// All state sits in one Gdi object, so replacing it forgets every context, bitmap, icon and record
// at once.
struct Dc {
    bool memory;
    HWND window;    // paint contexts: the window painted
    HBITMAP bitmap; // memory contexts: the bitmap selected, null for the default one
};

struct Bitmap {
    sim::BitmapDetails details;
    std::vector<uint8_t> pixels; // palette indices, top row first
};

struct Gdi {
    std::map<uintptr_t, Dc> dcs;
    // Grows by 0x10 per context and is shared by paint and memory contexts. Numbers are not reused
    // until ResetGdi, so a deleted context's handle stays unknown instead of naming a newer one.
    uintptr_t nextDc = 0x01000010;
    std::map<uintptr_t, Bitmap> bitmaps;
    uintptr_t nextBitmap = 0x02000010;
    std::map<WORD, sim::IconDetails> icons; // loaded icons are shared, one per resource
    std::vector<sim::BlitRecord> blits;
};

Gdi gdi;

constexpr uintptr_t kStockBase = 0x03000000;
constexpr int kStockCount = 20;
constexpr uintptr_t kDefaultBitmap = kStockBase + 0x100; // what a new memory context holds
constexpr uintptr_t kIconBase = 0x04000000;
constexpr uintptr_t kSystemIconBase = 0x04100000;
constexpr uintptr_t kCursorBase = 0x05000000;

uintptr_t Value(const void* handle) {
    return reinterpret_cast<uintptr_t>(handle);
}
template <typename H> H Handle(uintptr_t value) {
    return reinterpret_cast<H>(value);
}

bool IsStock(HGDIOBJ object) {
    uintptr_t v = Value(object);
    return v >= kStockBase && v < kStockBase + kStockCount * 0x10 && v % 0x10 == 0;
}

Dc* FindDc(HDC dc) {
    // A lookup, never a dereference: handles are plain numbers, so a null or stale one simply
    // yields nullptr. The pointer returned is good until that entry is erased.
    auto it = gdi.dcs.find(Value(dc));
    return it == gdi.dcs.end() ? nullptr : &it->second;
}

Bitmap* FindBitmap(HGDIOBJ object) {
    auto it = gdi.bitmaps.find(Value(object));
    return it == gdi.bitmaps.end() ? nullptr : &it->second;
}

bool SelectedAnywhere(HBITMAP bitmap) {
    // Selection is stored only in the contexts, so scanning them is the whole test, and erasing a
    // context releases its bitmap without further bookkeeping.
    for (auto& [handle, dc] : gdi.dcs)
        if (dc.bitmap == bitmap) return true;
    return false;
}

// The stock object a context starts with, of the same kind as index.
HGDIOBJ DefaultOfKind(int index) {
    // The tests run in order because pens are numbered just after the plain brushes: index 2
    // (GRAY_BRUSH) stops at the first and gives WHITE_BRUSH, while 8 (NULL_PEN) falls to the
    // second and gives BLACK_PEN. DC_BRUSH and DC_PEN lie outside those runs and are named
    // separately.
    int standard = index <= NULL_BRUSH || index == DC_BRUSH ? WHITE_BRUSH
                   : index <= NULL_PEN || index == DC_PEN   ? BLACK_PEN
                   : index == DEFAULT_PALETTE               ? DEFAULT_PALETTE
                                                            : SYSTEM_FONT;
    return Handle<HGDIOBJ>(kStockBase + uintptr_t(standard) * 0x10);
}

// --- resources ---

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which both parsers reject by their size
    // checks.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// The file that the resource script gives for (id, type), or "" when none.
std::string ResourceFile(WORD id, const char* type) {
    std::ifstream script(std::string(SIMWIN_RES_DIR) + "/pelavo.rc");
    std::string line;
    while (std::getline(script, line)) {
        std::istringstream words(line);
        std::string number, kind;
        if (!(words >> number >> kind) || number != std::to_string(id) || kind != type) continue;
        size_t open = line.find('"'), close = line.rfind('"');
        // With a single quote mark, open and close are the same position, so this also catches an
        // unclosed name. The search ends here even if a later line would match.
        if (open == std::string::npos || close <= open) return "";
        return std::string(SIMWIN_RES_DIR) + "/" + line.substr(open + 1, close - open - 1);
    }
    return "";
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    // Starts at the highest byte, since the value is stored low byte first: 36 04 00 00 becomes
    // 0x436. The caller must have checked that all the bytes exist, and bytes may not exceed 4.
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | b[at + size_t(i)];
    return v;
}

// Decodes 8-bit run-length data into rows (bottom row first, as stored).
bool DecodeRle8(const std::vector<uint8_t>& b, size_t at, int width, int height,
                std::vector<uint8_t>& pixels) {
    // Zero fill matters because end-of-line and delta codes can skip pixels, which then keep index
    // 0.
    pixels.assign(size_t(width) * size_t(height), 0);
    long x = 0, y = 0;
    auto put = [&](uint8_t v) {
        // A run may not wrap into the next row: one pixel too many fails the whole decode. A delta
        // may move outside the bitmap, and fails only when something is then drawn there.
        if (x >= width || y >= height) return false;
        pixels[size_t(y) * size_t(width) + size_t(x++)] = v;
        return true;
    };
    // Codes come in byte pairs. For a width of 3, the bytes 03 07 00 00 00 01 draw three pixels of
    // index 7, end the row and end the bitmap.
    while (at + 1 < b.size()) {
        uint8_t count = b[at], value = b[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                if (!put(value)) return false;
        } else if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return true;
        } else if (value == 2) { // delta
            if (at + 1 >= b.size()) return false;
            x += b[at];
            y += b[at + 1];
            at += 2;
        } else { // a literal run, padded to a 16-bit boundary
            if (at + value > b.size()) return false;
            for (int i = 0; i < value; ++i)
                if (!put(b[at + size_t(i)])) return false;
            // A literal run of 3 bytes advances by 4, so the next code pair starts on an even
            // offset from the data's start.
            at += value + (value & 1u);
        }
    }
    return false; // no end-of-bitmap mark
}

bool ParseBitmap(const std::vector<uint8_t>& b, WORD id, Bitmap& out) {
    // 54 bytes are the 14-byte file header plus the 40-byte info header, so the fixed-offset reads
    // below stay inside the buffer.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    size_t bits = Le(b, 10, 4);
    int width = int(Le(b, 18, 4));
    int height = int(Le(b, 22, 4));
    int depth = int(Le(b, 28, 2));
    DWORD compression = Le(b, 30, 4);
    if (width <= 0 || height == 0 || bits >= b.size()) return false;
    // A positive height means the bottom row is stored first; a negative one marks top-down
    // storage, and its size is the row count.
    bool bottomUp = height > 0;
    if (!bottomUp) height = -height;
    // Filled in before the pixels are decoded, so on a false return the caller must discard out.
    out.details = sim::BitmapDetails{id, width, height, depth, compression};
    std::vector<uint8_t> rows;
    if (compression == 1 && depth == 8) {
        if (!DecodeRle8(b, bits, width, height, rows)) return false;
    } else if (compression == 0 && depth == 8) {
        // Stored rows are padded to 4 bytes: a width of 17 takes 20 bytes per row, of which only
        // the first 17 are kept.
        size_t stride = (size_t(width) + 3) & ~size_t(3);
        if (bits + stride * size_t(height) > b.size()) return false;
        for (int y = 0; y < height; ++y)
            rows.insert(rows.end(), b.begin() + long(bits + stride * size_t(y)),
                        b.begin() + long(bits + stride * size_t(y) + size_t(width)));
    } else {
        rows.assign(size_t(width) * size_t(height), 0); // other depths: size only
    }
    out.pixels.clear();
    for (int y = 0; y < height; ++y) {
        // Turns either storage order into top row first: with a height of 3 stored bottom-up,
        // output row 0 comes from stored row 2.
        int row = bottomUp ? height - 1 - y : y;
        auto start = rows.begin() + long(size_t(row) * size_t(width));
        out.pixels.insert(out.pixels.end(), start, start + width);
    }
    return true;
}

bool ParseIcon(const std::vector<uint8_t>& b, WORD id, sim::IconDetails& out) {
    if (b.size() < 22 || Le(b, 0, 2) != 0 || Le(b, 2, 2) != 1) return false;
    int images = int(Le(b, 4, 2));
    // A 6-byte header is followed by 16 bytes for each image; the whole directory must be present,
    // though only its first entry is described.
    if (images == 0 || b.size() < 6 + size_t(images) * 16) return false;
    // The size fields are single bytes, so 256 is stored as 0.
    int width = b[6] ? b[6] : 256;
    int height = b[7] ? b[7] : 256;
    // When the colour byte is 0 the count comes from the bit depth: 8 bits give 256 colours, while
    // 16 bits or more are reported as 0.
    int colours = b[8] ? b[8] : (Le(b, 12, 2) < 16 ? 1 << Le(b, 12, 2) : 0);
    out = sim::IconDetails{id, images, width, height, colours};
    return true;
}

bool IsNumbered(LPCSTR name) {
    // A numeric resource name travels in the pointer itself with the upper bits clear, so the
    // value must be tested this way before anything treats it as text. Null passes as number 0.
    return (Value(name) >> 16) == 0;
}

} // namespace

HGDIOBJ GetStockObject(int index) {
    sim::detail::CountCall("GetStockObject");
    if (index < 0 || index >= kStockCount || index == 9) return nullptr;
    return Handle<HGDIOBJ>(kStockBase + uintptr_t(index) * 0x10);
}

HDC CreateCompatibleDC(HDC dc) {
    sim::detail::CountCall("CreateCompatibleDC");
    // An injected failure is consumed before the argument is checked, so even a call with a bad
    // context uses it up.
    if (sim::detail::CallFails("CreateCompatibleDC")) return nullptr;
    if (dc && !FindDc(dc)) return nullptr;
    uintptr_t handle = gdi.nextDc;
    gdi.nextDc += 0x10;
    gdi.dcs[handle] = Dc{true, nullptr, nullptr};
    return Handle<HDC>(handle);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    sim::detail::CountCall("SelectObject");
    Dc* context = FindDc(dc);
    if (!context || !object) return nullptr;
    // Stock selections are not remembered: the context stays unchanged and the answer is the
    // default of that kind.
    if (IsStock(object)) return DefaultOfKind(int((Value(object) - kStockBase) / 0x10));
    bool isDefault = Value(object) == kDefaultBitmap;
    if (!isDefault && !FindBitmap(object)) return nullptr;
    // Bitmaps go into memory contexts only, and into one at a time.
    if (!context->memory) return nullptr;
    HBITMAP bitmap = isDefault ? nullptr : static_cast<HBITMAP>(object);
    // Selecting a bitmap again into the context that already holds it is allowed.
    if (bitmap && bitmap != context->bitmap && SelectedAnywhere(bitmap)) return nullptr;
    HGDIOBJ previous = context->bitmap ? HGDIOBJ(context->bitmap) : Handle<HGDIOBJ>(kDefaultBitmap);
    context->bitmap = bitmap;
    return previous;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            DWORD rop) {
    sim::detail::CountCall("BitBlt");
    Dc* to = FindDc(dest);
    // A null source is accepted for operations that need none, but a non-null unknown one fails
    // and leaves no record.
    Dc* from = source ? FindDc(source) : nullptr;
    if (!to || (source && !from)) return FALSE;
    // The record's window is null for a memory destination, and its bitmap is null when there is
    // no source or no loaded bitmap is selected in it.
    gdi.blits.push_back({sim::Elapsed(), to->memory ? nullptr : to->window,
                         from ? from->bitmap : nullptr, x, y, width, height, sourceX, sourceY,
                         rop});
    return TRUE;
}

BOOL DeleteDC(HDC dc) {
    sim::detail::CountCall("DeleteDC");
    Dc* context = FindDc(dc);
    if (!context || !context->memory) return FALSE; // paint contexts end with EndPaint
    gdi.dcs.erase(Value(dc));
    return TRUE;
}

BOOL DeleteObject(HGDIOBJ object) {
    sim::detail::CountCall("DeleteObject");
    if (IsStock(object)) return TRUE;
    if (!FindBitmap(object)) return FALSE;
    // The platform refuses to delete a bitmap still selected into a context.
    if (SelectedAnywhere(static_cast<HBITMAP>(object))) return FALSE;
    gdi.bitmaps.erase(Value(object));
    return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
    sim::detail::CountCall("GetObjectA");
    BITMAP info{};
    if (Bitmap* bitmap = FindBitmap(object)) {
        // A loaded bitmap is made compatible with the 32-bit screen.
        info.bmWidth = bitmap->details.width;
        info.bmHeight = bitmap->details.height;
        info.bmBitsPixel = 32;
    } else if (Value(object) == kDefaultBitmap) {
        info.bmWidth = info.bmHeight = 1;
        info.bmBitsPixel = 1;
    } else {
        return 0;
    }
    info.bmPlanes = 1;
    // Rows are rounded up to 16 bits: a 17-pixel row at 32 bits is 544 bits, hence 68 bytes.
    info.bmWidthBytes = ((info.bmWidth * info.bmBitsPixel + 15) / 16) * 2;
    // A null buffer asks only for the size needed, whatever size says.
    if (!buffer) return int(sizeof info);
    if (size < int(sizeof info)) return 0;
    std::memcpy(buffer, &info, sizeof info);
    return int(sizeof info);
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    sim::detail::CountCall("LoadBitmapA");
    if (sim::detail::CallFails("LoadBitmapA")) return nullptr;
    if (!sim::detail::IsProgramInstance(instance) || !IsNumbered(name)) return nullptr;
    WORD id = WORD(Value(name));
    std::string file = ResourceFile(id, "BITMAP");
    Bitmap bitmap;
    // Parsing finishes before a handle number is taken, so a failed load leaves nothing behind.
    if (file.empty() || !ParseBitmap(ReadFile(file), id, bitmap)) return nullptr;
    uintptr_t handle = gdi.nextBitmap;
    gdi.nextBitmap += 0x10;
    // Each load makes a separate bitmap, even for the same id, and it lives until DeleteObject or
    // ResetGdi.
    gdi.bitmaps[handle] = std::move(bitmap);
    return Handle<HBITMAP>(handle);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    sim::detail::CountCall("LoadIconA");
    if (sim::detail::CallFails("LoadIconA") || !IsNumbered(name)) return nullptr;
    WORD id = WORD(Value(name));
    if (!instance)
        return id >= 32512 && id <= 32518 ? Handle<HICON>(kSystemIconBase + id) : nullptr;
    if (!sim::detail::IsProgramInstance(instance)) return nullptr;
    // The file is read on the first load only. Later loads return the same handle, because it is
    // built from the id.
    if (!gdi.icons.count(id)) {
        std::string file = ResourceFile(id, "ICON");
        sim::IconDetails details{};
        if (file.empty() || !ParseIcon(ReadFile(file), id, details)) return nullptr;
        gdi.icons[id] = details;
    }
    return Handle<HICON>(kIconBase + id);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    sim::detail::CountCall("LoadCursorA");
    if (instance || !IsNumbered(name)) return nullptr; // the program has no cursor resources
    WORD id = WORD(Value(name));
    bool system = (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
    return system ? Handle<HCURSOR>(kCursorBase + id) : nullptr;
}

namespace sim {

const std::vector<BlitRecord>& Blits() {
    // This is the live list: a later BitBlt may move its elements, so do not keep pointers into
    // it.
    return gdi.blits;
}

std::optional<BitmapDetails> DescribeBitmap(HBITMAP bitmap) {
    if (Bitmap* b = FindBitmap(bitmap)) return b->details;
    return std::nullopt;
}

std::optional<IconDetails> DescribeIcon(HICON icon) {
    uintptr_t v = Value(icon);
    // System icons lie above this range and therefore have no description.
    if (v < kIconBase || v > kIconBase + 0xFFFF) return std::nullopt;
    auto it = gdi.icons.find(WORD(v - kIconBase));
    if (it == gdi.icons.end()) return std::nullopt;
    return it->second;
}

size_t LiveDCs() {
    return gdi.dcs.size();
}

size_t LiveBitmaps() {
    return gdi.bitmaps.size();
}

} // namespace sim

namespace sim::detail {

HDC OpenPaintDC(HWND window) {
    uintptr_t handle = gdi.nextDc;
    gdi.nextDc += 0x10;
    gdi.dcs[handle] = Dc{false, window, nullptr};
    return Handle<HDC>(handle);
}

void ClosePaintDC(HDC dc) {
    Dc* context = FindDc(dc);
    // Memory contexts are ignored here, mirroring DeleteDC, which refuses paint contexts.
    if (context && !context->memory) gdi.dcs.erase(Value(dc));
}

void ResetGdi() {
    // Handle numbering restarts too, so a handle kept from before may name a new object
    // afterwards.
    gdi = Gdi{};
}

} // namespace sim::detail
