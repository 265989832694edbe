# PostgreSQL for the tests: a throw-away cluster in $KV6_SERVER_DIR/pg, listening on 127.0.0.1 at
# a free port with its socket inside the same folder. The cluster runs as the postgres user since
# initdb refuses root. Exports KV6_TEST_PG_URL for a password user that owns the test database.

KV6_PG_BIN=""
KV6_PG_DATA=""

kv6_pg_bin() {
  local d
  for d in /usr/lib/postgresql/*/bin; do
    if [ -x "$d/initdb" ]; then KV6_PG_BIN=$d; fi
  done
  [ -n "$KV6_PG_BIN" ]
}

kv6_pg_run() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

kv6_start_server_postgres() {
  if ! kv6_pg_bin; then
    echo "server-postgres: no PostgreSQL server binaries; PostgreSQL tests will be skipped" >&2
    return 0
  fi
  local root="$KV6_SERVER_DIR/pg" port user=kv6test password=kv6test-pw db=kv6test
  mkdir -p "$root"
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$root"; fi
  KV6_PG_DATA="$root/data"
  port=$(kv6_free_port)
  kv6_pg_run "$KV6_PG_BIN/initdb" -D "$KV6_PG_DATA" -U postgres -A trust -E UTF8 \
    --locale=C.UTF-8 >"$root/initdb.log" 2>&1 || { cat "$root/initdb.log" >&2; return 1; }
  # Loopback only: the superuser may connect without a password, the test user needs its own.
  cat >"$KV6_PG_DATA/pg_hba.conf" <<HBA
local all postgres trust
host  all postgres 127.0.0.1/32 trust
local all all scram-sha-256
host  all all 127.0.0.1/32 scram-sha-256
HBA
  # No background analyse: a test's plans stay those its own ANALYZE made, so that the order of
  # rows it compares cannot change halfway through (a table a test changes would be analysed
  # again at some moment of the run, on a loaded machine a different one each time).
  kv6_pg_run "$KV6_PG_BIN/pg_ctl" -D "$KV6_PG_DATA" -w -l "$root/server.log" \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $root -c fsync=off -c max_connections=200 -c autovacuum=off" \
    start >/dev/null || { cat "$root/server.log" >&2; return 1; }
  kv6_pg_run psql -q -h "$root" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 \
    -c "CREATE ROLE $user LOGIN CREATEDB PASSWORD '$password'" \
    -c "CREATE DATABASE $db OWNER $user" >/dev/null || return 1
  export KV6_TEST_PG_URL="postgresql://$user:$password@127.0.0.1:$port/$db"
  echo "server-postgres: $KV6_PG_BIN on 127.0.0.1:$port" >&2
}

kv6_stop_server_postgres() {
  if [ -n "$KV6_PG_DATA" ] && [ -d "$KV6_PG_DATA" ]; then
    kv6_pg_run "$KV6_PG_BIN/pg_ctl" -D "$KV6_PG_DATA" -m fast -w stop >/dev/null || true
  fi
  KV6_PG_DATA=""
  unset KV6_TEST_PG_URL
}
