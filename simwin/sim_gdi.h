// Control of simwin's drawing: what was blitted, what the loaded resources
// are, and counts for leak checks.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "simwin/win_gdi.h"
#include "simwin/win_user.h"

namespace sim {

struct BlitRecord {
    uint64_t at;
    HWND window;    // the window whose paint context was drawn into; null for a memory context
    HBITMAP source; // the bitmap selected into the source context; null for none
    int x, y, width, height;
    int sourceX, sourceY;
    DWORD rop;
};

// Every BitBlt, in order.
const std::vector<BlitRecord>& Blits();

// A bitmap resource as its file stores it.
struct BitmapDetails {
    WORD resource;
    int width, height, bitsPerPixel;
    DWORD compression; // 0 none, 1 RLE8, 2 RLE4
};
std::optional<BitmapDetails> DescribeBitmap(HBITMAP bitmap);

// A group icon resource: its images and the first image's size and colours.
struct IconDetails {
    WORD resource;
    int images;
    int width, height, colours;
};
std::optional<IconDetails> DescribeIcon(HICON icon);

// Drawing contexts not yet deleted or released, and bitmaps not yet deleted.
size_t LiveDCs();
size_t LiveBitmaps();

} // namespace sim
