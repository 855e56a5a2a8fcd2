// The disc check of a file without a run, on the virtual drive holding the
// settings' disc (--disc, --image or --toc).
#pragma once

#include "tools/linkcheck/linkcheck.h"
#include "tools/linkcheck/play.h"

namespace linkcheck {

// Warns of each play, playtrack and loop whose stretch the drive holding the
// settings' disc (--disc, --image or --toc) refuses as out of range: the
// program's own requests, asked of the virtual drive before anything plays.
// Diagnostics stay in line order.
void AddDiscWarnings(CheckedFile& file, const PlaySettings& settings, bool warningsAreErrors);

// The program's disc check on the settings' disc (--disc, --image or --toc)
// without a run: a file whose ident is not the length the drive reports is an
// error with code 9 that gives both numbers and where each comes from.
void AddDiscCheck(CheckedFile& file, const PlaySettings& settings);

} // namespace linkcheck
