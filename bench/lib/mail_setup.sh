# Sourced by the mail benchmarks: a work folder for this run that the mail
# server's user can enter, taken down on exit with every server the script
# started (background jobs, the PIDs in `pids`, Dovecot's master), a free
# port on 127.0.0.1, and a CA with a certificate for localhost and
# 127.0.0.1 made for this run only.
work=$(mktemp -d /tmp/ostrel-bench-XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  kill $(jobs -p) 2>/dev/null || true
  [ -f "$work/run/master.pid" ] && kill "$(cat "$work/run/master.pid")" 2>/dev/null || true
  sleep 0.2
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# Writes ca.pem, server.pem and server.key into the work folder.
make_run_certs() {
  (cd "$work" &&
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Ostrel Bench CA" \
      -keyout ca.key -out ca.pem -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign" 2>/dev/null &&
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key \
      -out server.csr 2>/dev/null &&
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >ext &&
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
      -extfile ext -out server.pem 2>/dev/null)
}

# The head of a benchmark's Dovecot configuration: its folders under $work,
# the protocols ($1) on loopback and, with $2 = yes, the run's certificate;
# then the parts every mail benchmark shares.
dovecot_server_conf() {
  cat <<CONF
base_dir = $work/run
state_dir = $work/state
log_path = $work/dovecot.log
protocols = $1
listen = 127.0.0.1
ssl = $2
CONF
  if [ "$2" = yes ]; then
    printf 'ssl_cert = <%s/server.pem\nssl_key = <%s/server.key\n' "$work" "$work"
  fi
  dovecot_common_conf
}

# The parts of a Dovecot configuration every mail benchmark shares: plain
# logins from the run's passwd file, mail in ~/Maildir owned by $uid:$gid
# (set by the script), and stats sockets any user may reach.
dovecot_common_conf() {
  cat <<CONF
disable_plaintext_auth = no
auth_mechanisms = plain
first_valid_uid = $uid
last_valid_uid = $uid
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $work/passwd
}
userdb {
  driver = static
  args = uid=$uid gid=$gid home=$work/home/%u mail=maildir:~/Maildir
}
CONF
}

dovecot_stats_conf() {
  cat <<CONF
service stats {
  unix_listener stats-reader {
    mode = 0666
  }
  unix_listener stats-writer {
    mode = 0666
  }
}
CONF
}
