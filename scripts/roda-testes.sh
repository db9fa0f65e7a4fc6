#!/usr/bin/env bash
# Runs every test; starts a throw-away PostgreSQL server for the postgresql-labelled tests and
# stops it afterwards, whatever the outcome.
set -euo pipefail
build=${1:-build}
raiz=$(cd "$(dirname "$0")/.." && pwd)
source "$raiz/scripts/postgres-teste.sh"
trap para_postgres_teste EXIT
trap 'exit 130' INT TERM
if ! inicia_postgres_teste; then
    echo "AVISO: PostgreSQL não disponível; os testes postgresql serão ignorados"
    para_postgres_teste
    unset KOLVANE_TEST_PG
fi
export QT_QPA_PLATFORM=offscreen
cd "$raiz/$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300
