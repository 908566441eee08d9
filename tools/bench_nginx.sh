# Sourced by the benchmark scripts: nginx on loopback with a private configuration.

# A free TCP port on 127.0.0.1.
bench_free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# bench_nginx_start FOLDER PORT SERVER_LINES
# Writes FOLDER/nginx.conf with one server on 127.0.0.1:PORT holding SERVER_LINES (e.g. "root /srv;") and
# starts nginx in the foreground of its own background process; sets nginx_pid.
bench_nginx_start() {
    local folder=$1 port=$2 server_lines=$3
    mkdir -p "$folder/tmp"
    cat > "$folder/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $folder/nginx.pid;
error_log $folder/error.log;
events { worker_connections 64; }
http {
    access_log off;
    sendfile on;
    client_body_temp_path $folder/tmp;
    proxy_temp_path $folder/tmp;
    fastcgi_temp_path $folder/tmp;
    uwsgi_temp_path $folder/tmp;
    scgi_temp_path $folder/tmp;
    server {
        listen 127.0.0.1:$port;
        $server_lines
    }
}
CONF
    nginx -p "$folder" -c "$folder/nginx.conf" &
    nginx_pid=$!
}
