#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a set time each (FUZZ_TEMPO seconds, default 60),
# starting from the seed corpus in fuzz/corpus/<target>/ when there is one. Findings (crash-*,
# leak-*, timeout-*) are left in build-fuzz/achados/<target>/; the run fails when any appears.
# FUZZ_PARALELO=N runs N targets side by side (default 1, one after another; at most 8, the
# machine is shared).
#   scripts/roda-fuzz.sh [BUILD] [TARGET...]   (default: every fuzz_* of BUILD/bin)
set -uo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$raiz/build-fuzz}
shift || true
tempo=${FUZZ_TEMPO:-60}
paralelo=${FUZZ_PARALELO:-1}
[[ $paralelo =~ ^[0-9]+$ ]] && [ "$paralelo" -ge 1 ] || paralelo=1
[ "$paralelo" -le 8 ] || paralelo=8
shopt -s nullglob
if [ $# -gt 0 ]; then
    alvos=()
    for a in "$@"; do alvos+=("$build/bin/$a"); done
else
    alvos=("$build"/bin/fuzz_*)
fi
[ ${#alvos[@]} -gt 0 ] || { echo "roda-fuzz: nenhum alvo em $build/bin" >&2; exit 1; }
mkdir -p "$build/achados"

roda() {
    local alvo=$1 nome trabalho achados sementes=()
    nome=$(basename "$alvo")
    trabalho="$build/corpus/$nome"
    achados="$build/achados/$nome"
    mkdir -p "$trabalho" "$achados"
    [ -d "$raiz/fuzz/corpus/$nome" ] && sementes=("$raiz/fuzz/corpus/$nome")
    # The working corpus grows here; the seeds in the tree are only read.
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
        QT_QPA_PLATFORM=offscreen "$alvo" -max_total_time="$tempo" -timeout=10 -artifact_prefix="$achados/" \
        -print_final_stats=1 "$trabalho" "${sementes[@]}" >"$build/achados/$nome.log" 2>&1
    echo $? >"$build/achados/$nome.rc"
}

resumo() {
    local nome=$1 log="$build/achados/$1.log"
    if [ "$(cat "$build/achados/$nome.rc" 2>/dev/null)" != 0 ]; then
        echo "   ACHADO: veja $build/achados/$nome e $log"
        falhou=1
    fi
    grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$log" | tail -2 | sed 's/^/   /'
}

falhou=0
if [ "$paralelo" -eq 1 ]; then
    for alvo in "${alvos[@]}"; do
        echo "== $(basename "$alvo"): ${tempo}s"
        roda "$alvo"
        resumo "$(basename "$alvo")"
    done
    exit $falhou
fi

echo "== ${#alvos[@]} alvos, $paralelo de cada vez: ${tempo}s cada"
for alvo in "${alvos[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$paralelo" ]; do wait -n; done
    roda "$alvo" &
done
wait
for alvo in "${alvos[@]}"; do
    echo "== $(basename "$alvo")"
    resumo "$(basename "$alvo")"
done
exit $falhou
