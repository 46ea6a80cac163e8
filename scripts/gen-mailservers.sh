#!/usr/bin/env bash
# Makes data/MailServers.dat, the file the program reads, from its editable
# UTF-8 source data/MailServers.dat.txt (see utf16-data.sh for the form).
# MailServersDataTest fails when the two differ.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/utf16-data.sh
make_utf16 data/MailServers.dat.txt data/MailServers.dat
