# Sourced by the benches that serve files with nginx.

# A scratch folder for the bench, $work; at exit nginx is stopped and the folder removed.
bench_work_dir() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/gamestart-$1-XXXXXX")"
  nginx_pid=""
  trap 'if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null; wait "$nginx_pid" 2>/dev/null; fi; rm -rf "$work"' EXIT
}

# nginx in the foreground on a free port of 127.0.0.1, serving $2, with everything it writes
# inside $1. Sets nginx_pid and base (http://127.0.0.1:PORT).
bench_nginx_start() {
  local work="$1" root="$2" nginx_bin token port
  nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
  token="bench-$$-$RANDOM"
  mkdir -p "$work/tmp"
  nginx_pid=""
  for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 40000))
    cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:$port;
    root $root;
    location = /__token { return 200 "$token"; }
  }
}
CONF
    "$nginx_bin" -e "$work/error.log" -p "$work/" -c "$work/nginx.conf" >"$work/nginx.out" 2>&1 &
    nginx_pid=$!
    for _ in $(seq 1 200); do
      kill -0 "$nginx_pid" 2>/dev/null || break
      if [ "$(curl -s "http://127.0.0.1:$port/__token" || true)" = "$token" ]; then
        base="http://127.0.0.1:$port"
        return 0
      fi
      sleep 0.05
    done
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
  done
  cat "$work/error.log" "$work/nginx.out" >&2
  echo "nginx did not start" >&2
  return 1
}
