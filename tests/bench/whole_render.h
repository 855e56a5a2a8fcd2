// linkcheck's renderer over a whole image, one stretch from its first frame
// to its last, into a stream that keeps nothing: what the renderer's
// benchmarks time.
#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include "cddrive/rip/image.h"
#include "tools/linkcheck/render.h"

// Takes every byte and keeps none, as /dev/null does.
class Nowhere : public std::streambuf {
  protected:
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// Renders the disc's frames [lead-in, lead-in + frames); the samples put out,
// or 0 with the reason in error.
inline uint64_t RenderWhole(cddrive::Image& image, uint32_t frames, std::string& error) {
    cddrive::Stretch whole;
    whole.from = cddrive::kLeadInFrames;
    whole.end = cddrive::kLeadInFrames + frames;
    const uint64_t endMs = uint64_t{frames} * 1000 / 75 + 1;
    Nowhere sink;
    std::ostream out(&sink);
    linkcheck::Renderer renderer(image, out, false);
    if (!renderer.Start(error) || !renderer.Finish({whole}, endMs, error)) return 0;
    return renderer.Written();
}
