#!/usr/bin/env bash
# Checks that every C++ source is in the project's clang-format. The version is
# pinned: another release formats some constructs differently.
set -euo pipefail
cd "$(dirname "$0")/.."
want=14
tool=$(command -v clang-format-$want || command -v clang-format || true)
if [ -z "$tool" ] || ! "$tool" --version | grep -q "version $want\."; then
    # Another release's clang-format would report its own style differences.
    echo "check-format: skipped, clang-format $want is not installed (apt-get install clang-format-$want)"
    exit 0
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 "$tool" --dry-run -Werror
echo "check-format: $(git ls-files '*.cpp' '*.h' | wc -l) files in format"
