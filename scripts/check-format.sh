#!/usr/bin/env bash
# Checks that every C++ source is in the project's clang-format. The version is
# pinned: another release formats some constructs differently, so a missing or
# other clang-format fails the check rather than passing it unchecked.
set -euo pipefail
cd "$(dirname "$0")/.."
want=14
tool=$(command -v clang-format-$want || command -v clang-format || true)
if [ -z "$tool" ] || ! "$tool" --version | grep -q "version $want\."; then
    echo "check-format: clang-format $want is not installed: run scripts/install-deps.sh" >&2
    exit 1
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 "$tool" --dry-run -Werror
echo "check-format: $(git ls-files '*.cpp' '*.h' | wc -l) files in format"
