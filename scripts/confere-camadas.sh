#!/usr/bin/env bash
# Checks the engine's floors: a folder includes only its own headers and those of the floors
# below it. The link check (the *_confere programs of the build) proves the same for calls.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

# folder: the folders it may include besides itself
declare -A abaixo=(
    [platform]=""
    [collector/core]="platform"
    [collector/tariff]="platform collector/core"
    [collector/link]="platform collector/core"
    [collector/records]="platform collector/core collector/tariff collector/link"
    [collector/extensions]="platform collector/core collector/tariff collector/link collector/records"
)
abaixo[collector/integration]="platform collector/core collector/tariff collector/link collector/records collector/extensions"
abaixo[collector/identification]="platform collector/core collector/tariff collector/link collector/records"
abaixo[collector/maintenance]="platform collector/core collector/tariff collector/link collector/records mobshift"
abaixo[mobshift]="platform collector/core collector/tariff collector/link collector/records collector/maintenance"

falhas=0
for pasta in "${!abaixo[@]}"; do
    while IFS= read -r linha; do
        arquivo=${linha%%:*}
        incluido=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$linha")
        case "$incluido" in
        platform/* | collector/* | mobshift/*) ;;
        *) continue ;;
        esac
        [[ "$incluido" == "$pasta"/* ]] && continue
        ok=0
        for p in ${abaixo[$pasta]}; do
            [[ "$incluido" == "$p"/* || "$incluido" == "$p" ]] && ok=1 && break
        done
        if [ $ok -eq 0 ]; then
            echo "$arquivo inclui $incluido, de um andar acima de $pasta"
            falhas=$((falhas + 1))
        fi
    done < <(grep -Hn '#include "' "$pasta"/*.h "$pasta"/*.cpp 2>/dev/null || true)
done
[ $falhas -eq 0 ] && echo "andares: nenhuma inclusão de um andar acima" || exit 1
