#!/usr/bin/env bash
# Fails when a C or C++ file of the tree differs from what clang-format makes of it (.clang-format).
# To mend: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "Formato: $(git ls-files '*.cpp' '*.h' | wc -l) arquivos conforme .clang-format"
