#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a set time each (FUZZ_TEMPO seconds, default 60),
# starting from the seed corpus in fuzz/corpus/<target>/ when there is one. Findings (crash-*,
# leak-*, timeout-*) are left in build-fuzz/achados/<target>/; the run fails when any appears.
#   scripts/roda-fuzz.sh [BUILD] [TARGET...]   (default: every fuzz_* of BUILD/bin)
set -uo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz/build-fuzz}
shift || true
tempo=${FUZZ_TEMPO:-60}
falhou=0
shopt -s nullglob
if [ $# -gt 0 ]; then
    alvos=()
    for a in "$@"; do alvos+=("$build/bin/$a"); done
else
    alvos=("$build"/bin/fuzz_*)
fi
[ ${#alvos[@]} -gt 0 ] || { echo "roda-fuzz: nenhum alvo em $build/bin" >&2; exit 1; }
for alvo in "${alvos[@]}"; do
    nome=$(basename "$alvo")
    trabalho="$build/corpus/$nome"
    achados="$build/achados/$nome"
    mkdir -p "$trabalho" "$achados"
    sementes=()
    [ -d "$raiz/fuzz/corpus/$nome" ] && sementes=("$raiz/fuzz/corpus/$nome")
    echo "== $nome: ${tempo}s"
    # The working corpus grows here; the seeds in the tree are only read.
    if ! ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
        QT_QPA_PLATFORM=offscreen "$alvo" -max_total_time="$tempo" -timeout=10 -artifact_prefix="$achados/" \
        -print_final_stats=1 "$trabalho" "${sementes[@]}" >"$build/achados/$nome.log" 2>&1; then
        echo "   ACHADO: veja $achados e $build/achados/$nome.log"
        falhou=1
    fi
    grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$build/achados/$nome.log" | tail -2 | sed 's/^/   /'
done
exit $falhou
