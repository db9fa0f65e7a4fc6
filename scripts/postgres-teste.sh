# Sourced: starts a PostgreSQL server on a temporary data folder, listening on a Unix socket
# only, and exports KOLVANE_TEST_PG with its connection string. Run as root, the server runs
# as the user postgres (initdb refuses root).
PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
PG_PORTA=${PG_PORTA:-55432}
PG_DIR=""
inicia_postgres_teste() {
    [ -x "$PG_BIN/initdb" ] || { echo "postgres-teste: $PG_BIN/initdb não encontrado" >&2; return 1; }
    PG_DIR=$(mktemp -d /tmp/kolvane-pg.XXXXXX)
    local usuario
    usuario=$(id -un)
    local roda=()
    if [ "$(id -u)" -eq 0 ]; then
        id postgres >/dev/null 2>&1 || { echo "postgres-teste: falta o usuário postgres" >&2; return 1; }
        usuario=postgres
        chown postgres "$PG_DIR"
        roda=(runuser -u postgres --)
    fi
    # A fixed locale and encoding: the machine's own may not exist in a fresh container.
    if ! "${roda[@]}" "$PG_BIN/initdb" -D "$PG_DIR/data" -U "$usuario" -A trust -E UTF8 --locale=C.UTF-8 \
        >"$PG_DIR/initdb.log" 2>&1; then
        echo "postgres-teste: initdb falhou:" >&2
        tail -5 "$PG_DIR/initdb.log" >&2
        return 1
    fi
    if ! "${roda[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -t 60 \
        -o "-k $PG_DIR -p $PG_PORTA -c listen_addresses='' -c fsync=on -c max_connections=200" start >/dev/null; then
        echo "postgres-teste: o servidor não iniciou:" >&2
        tail -5 "$PG_DIR/server.log" >&2
        return 1
    fi
    "${roda[@]}" "$PG_BIN/createdb" -h "$PG_DIR" -p "$PG_PORTA" -U "$usuario" kolvane_test || return 1
    export KOLVANE_TEST_PG="host=$PG_DIR port=$PG_PORTA dbname=kolvane_test user=$usuario"
    echo "PostgreSQL de teste: $KOLVANE_TEST_PG"
}
para_postgres_teste() {
    [ -n "$PG_DIR" ] || return 0
    local roda=()
    [ "$(id -u)" -eq 0 ] && roda=(runuser -u postgres --)
    if [ -f "$PG_DIR/data/postmaster.pid" ]; then
        "${roda[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$PG_DIR"
    PG_DIR=""
}
