#!/usr/bin/env bash
# Makes a test CA and, signed by it, a server certificate for localhost and
# 127.0.0.1 and one for another host name (to be refused).
# Usage: make_certs.sh <folder>
# Writes ca.pem, server.pem, server.key, other.pem, other.key there.
set -euo pipefail
dir=${1:?folder}
mkdir -p "$dir"
cd "$dir"

openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Ostrel Test CA" \
  -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null

issue() { # name subject-alt-names
  local name=$1 san=$2
  openssl req -newkey rsa:2048 -nodes -subj "/CN=${name}" -keyout "${name}.key" \
    -out "${name}.csr" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$san" \
    >"${name}.ext"
  openssl x509 -req -in "${name}.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 \
    -extfile "${name}.ext" -out "${name}.pem" 2>/dev/null
  rm -f "${name}.csr" "${name}.ext"
}

issue server "DNS:localhost,IP:127.0.0.1"
issue other "DNS:other.example"
chmod 0644 ./*.pem
chmod 0640 ./*.key
