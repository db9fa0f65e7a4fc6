# Sourced: starts a PostgreSQL server on a temporary data folder, listening on a Unix socket
# only, and exports KOLVANE_TEST_PG with its connection string.
PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
PG_DIR=""
inicia_postgres_teste() {
    [ -x "$PG_BIN/initdb" ] || return 1
    PG_DIR=$(mktemp -d /tmp/kolvane-pg.XXXXXX)
    local usuario
    usuario=$(id -un)
    local roda=()
    if [ "$(id -u)" -eq 0 ]; then
        usuario=postgres
        chown postgres "$PG_DIR"
        roda=(runuser -u postgres --)
    fi
    "${roda[@]}" "$PG_BIN/initdb" -D "$PG_DIR/data" -U "$usuario" -A trust >"$PG_DIR/initdb.log" 2>&1 || return 1
    "${roda[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w \
        -o "-k $PG_DIR -p 55432 -c listen_addresses='' -c fsync=on" start >/dev/null || return 1
    "${roda[@]}" "$PG_BIN/createdb" -h "$PG_DIR" -p 55432 -U "$usuario" kolvane_test || return 1
    export KOLVANE_TEST_PG="host=$PG_DIR port=55432 dbname=kolvane_test user=$usuario"
}
para_postgres_teste() {
    [ -n "$PG_DIR" ] || return 0
    local roda=()
    [ "$(id -u)" -eq 0 ] && roda=(runuser -u postgres --)
    "${roda[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m fast stop >/dev/null 2>&1 || true
    rm -rf "$PG_DIR"
}
