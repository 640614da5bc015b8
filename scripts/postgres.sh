# Sourced by scripts/test and scripts/demo: a private PostgreSQL 15 cluster in a temporary folder,
# listening on loopback only. initdb refuses root, so as root the server runs as "postgres".
#   start_postgres PORT PASSWORD   starts it and exports PGHOST, PGPORT, PGUSER, PGPASSWORD
#   stop_postgres                  stops it and removes the folder

PG_BIN=/usr/lib/postgresql/15/bin

pg_as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

start_postgres() {
    local port=$1 password=$2
    PG_DIR=$(mktemp -d /tmp/tarnwick-pg.XXXXXX)
    chmod 755 "$PG_DIR"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$PG_DIR"
    printf '%s\n' "$password" > "$PG_DIR/pwfile"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$PG_DIR/pwfile"
    pg_as_owner "$PG_BIN/initdb" -D "$PG_DIR/data" -U postgres --auth=scram-sha-256 \
        --pwfile="$PG_DIR/pwfile" -E UTF8 --locale=C.UTF-8 >"$PG_DIR/initdb.log" 2>&1 ||
        { cat "$PG_DIR/initdb.log"; return 1; }
    pg_as_owner "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w \
        -o "-p $port -k $PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null ||
        { cat "$PG_DIR/server.log"; return 1; }
    export PGHOST=127.0.0.1 PGPORT=$port PGUSER=postgres PGPASSWORD=$password
}

stop_postgres() {
    [ -n "${PG_DIR:-}" ] || return 0
    pg_as_owner "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$PG_DIR"
    PG_DIR=
}
