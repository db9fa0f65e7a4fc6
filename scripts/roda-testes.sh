#!/usr/bin/env bash
# Runs every test; starts a throw-away PostgreSQL server for the postgresql-labelled tests.
set -euo pipefail
build=${1:-build}
raiz=$(cd "$(dirname "$0")/.." && pwd)
source "$raiz/scripts/postgres-teste.sh"
inicia_postgres_teste || echo "AVISO: PostgreSQL não disponível; os testes postgresql serão ignorados"
trap para_postgres_teste EXIT
export QT_QPA_PLATFORM=offscreen
cd "$raiz/$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300
