#!/usr/bin/env bash
# Runs every benchmark program built under bin/bench_* and prints their ratios.
set -euo pipefail
build=${1:-build}
raiz=$(cd "$(dirname "$0")/.." && pwd)
source "$raiz/scripts/postgres-teste.sh"
inicia_postgres_teste || echo "AVISO: PostgreSQL não disponível; só SQLite será medido"
trap para_postgres_teste EXIT
export QT_QPA_PLATFORM=offscreen
shopt -s nullglob
for b in "$raiz/$build"/bin/bench_*; do
    echo "== $(basename "$b")"
    "$b"
    if [ "$(basename "$b")" = bench_drenagem ]; then
        echo "== bench_drenagem --controle"
        "$b" --controle
    fi
    # A fleet of fifty sites on one PostgreSQL, the archive in monthly partitions.
    if [ "$(basename "$b")" = bench_queda ] && [ -n "${KOLVANE_TEST_PG:-}" ]; then
        echo "== bench_queda --sites 50"
        "$b" --sites 50 --kills 0 --tickets 300 --particoes --pg "$KOLVANE_TEST_PG"
    fi
done
