#!/usr/bin/python3
"""Starts and stops a private Dovecot for the tests, on 127.0.0.1 only.

  dovecot.py start <folder> [user:password ...]
  dovecot.py stop <folder>
  dovecot.py restart <folder>

start makes <folder> (config, certificates from make_certs.sh, a passwd-file,
maildirs, run and state folders, the log; IMAP shows every user the mailboxes
INBOX, Sent and Entwürfe), picks four free ports (POP3 with
STLS, POP3 over TLS, IMAP with STARTTLS, IMAPS), starts Dovecot with its own
config (never the packaged service) and waits until it answers. It writes
<folder>/server.info, one key=value a line: pid, pop3, pop3s, imap, imaps, ca,
mail, passwd, log. stop ends that Dovecot by the pid it wrote; restart ends it
and starts it again on the same ports.

As root, mail is stored by Debian's "mail" user (uid 8): Dovecot refuses
mail access as root. As another user, every Dovecot process runs as that user.
"""

import grp
import os
import pwd
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DOVECOT = "/usr/sbin/dovecot"
START_SECONDS = 15
STOP_SECONDS = 5


def free_ports(count):
    socks, ports = [], []
    for _ in range(count):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind(("127.0.0.1", 0))
        socks.append(s)
        ports.append(s.getsockname()[1])
    for s in socks:
        s.close()
    return ports


def mail_owner():
    if os.geteuid() == 0:
        pw = pwd.getpwnam("mail")
        return pw.pw_name, grp.getgrgid(pw.pw_gid).gr_name, pw.pw_uid, pw.pw_gid
    pw = pwd.getpwuid(os.geteuid())
    return pw.pw_name, grp.getgrgid(os.getegid()).gr_name, os.geteuid(), os.getegid()


def write(path, text, mode=0o644):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, mode)


def config(folder, ports, user, group, uid, gid):
    root = os.geteuid() == 0
    lines = [
        f"base_dir = {folder}/run",
        f"state_dir = {folder}/state",
        f"instance_name = ostrel-{os.path.basename(folder)}",
        "protocols = pop3 imap",
        "listen = 127.0.0.1",
        f"log_path = {folder}/dovecot.log",
        f"info_log_path = {folder}/dovecot.log",
        "ssl = yes",
        f"ssl_cert = <{folder}/certs/server.pem",
        f"ssl_key = <{folder}/certs/server.key",
        "ssl_min_protocol = TLSv1.2",
        "disable_plaintext_auth = no",
        "auth_mechanisms = plain login",
        "auth_failure_delay = 0",
        f"mail_location = maildir:{folder}/mail/%u/Maildir",
        f"mail_uid = {user}",
        f"mail_gid = {group}",
        f"first_valid_uid = {uid}",
        f"first_valid_gid = {gid}",
        "pop3_uidl_format = %08Xu%08Xv",
        # Every user has INBOX, Sent and a folder with a non-ASCII name
        # (stored on disk as ".Entw&APw-rfe", its modified UTF-7).
        "namespace inbox {",
        "  inbox = yes",
        "  mailbox Sent {\n    auto = create\n    special_use = \\Sent\n  }",
        "  mailbox Entwürfe {\n    auto = create\n  }",
        "}",
        "passdb {",
        "  driver = passwd-file",
        f"  args = scheme=PLAIN username_format=%u {folder}/passwd",
        "}",
        "userdb {",
        "  driver = passwd-file",
        f"  args = username_format=%u {folder}/passwd",
        f"  default_fields = home={folder}/mail/%u",
        "}",
        "service pop3-login {",
        f"  inet_listener pop3 {{\n    address = 127.0.0.1\n    port = {ports[0]}\n  }}",
        f"  inet_listener pop3s {{\n    address = 127.0.0.1\n    port = {ports[1]}\n    ssl = yes\n  }}",
        "}",
        "service imap-login {",
        f"  inet_listener imap {{\n    address = 127.0.0.1\n    port = {ports[2]}\n  }}",
        f"  inet_listener imaps {{\n    address = 127.0.0.1\n    port = {ports[3]}\n    ssl = yes\n  }}",
        "}",
    ]
    if not root:
        # Without root every process stays the user who started it, and
        # nothing can chroot.
        lines += [
            f"default_internal_user = {user}",
            f"default_internal_group = {group}",
            f"default_login_user = {user}",
            "service anvil {\n  chroot =\n}",
            "service pop3-login {\n  chroot =\n}",
            "service imap-login {\n  chroot =\n}",
        ]
    return "\n".join(lines) + "\n"


def answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
            s.settimeout(2)
            return s.recv(64).startswith(b"+OK")
    except OSError:
        return False


def launch(folder, conf, log, first_port, old_pid=None):
    """Starts Dovecot with conf; its master's pid once it answers, else None."""
    # The daemon keeps the descriptors it was given: a file, never a pipe
    # that someone would wait on.
    out_path = os.path.join(folder, "start.out")
    with open(out_path, "w") as out:
        code = subprocess.run([DOVECOT, "-c", conf], stdin=subprocess.DEVNULL, stdout=out,
                              stderr=out, timeout=START_SECONDS).returncode
    if code != 0:
        with open(out_path) as f:
            sys.stderr.write(f.read())
        return None
    pidfile = os.path.join(folder, "run", "master.pid")
    deadline = time.monotonic() + START_SECONDS
    pid = None
    while time.monotonic() < deadline:
        if pid is None and os.path.exists(pidfile):
            with open(pidfile) as f:
                text = f.read().strip()
            pid = int(text) if text.isdigit() and int(text) != old_pid else None
        if pid is not None and answers(first_port):
            return pid
        time.sleep(0.05)
    sys.stderr.write("dovecot did not answer in time\n")
    if os.path.exists(log):
        with open(log) as f:
            sys.stderr.write(f.read()[-4000:])
    if pid is not None:
        os.kill(pid, signal.SIGKILL)
    return None


def start(folder, users):
    folder = os.path.abspath(folder)
    os.makedirs(folder, exist_ok=True)
    # Dovecot's unprivileged processes must reach the run and mail folders.
    os.chmod(folder, 0o755)
    user, group, uid, gid = mail_owner()
    subprocess.run([os.path.join(HERE, "make_certs.sh"), os.path.join(folder, "certs")],
                   check=True)
    for name in ("run", "state", "mail"):
        os.makedirs(os.path.join(folder, name), exist_ok=True)
    os.chmod(os.path.join(folder, "mail"), 0o755)
    os.chown(os.path.join(folder, "mail"), uid, gid)

    passwd = os.path.join(folder, "passwd")
    write(passwd, "".join(f"{u}:{{PLAIN}}{p}::::::\n" for u, p in users), 0o640)
    if os.geteuid() == 0:
        os.chown(passwd, 0, grp.getgrnam("dovecot").gr_gid)

    ports = free_ports(4)
    conf = os.path.join(folder, "dovecot.conf")
    write(conf, config(folder, ports, user, group, uid, gid))
    log = os.path.join(folder, "dovecot.log")

    pid = launch(folder, conf, log, ports[0])
    if pid is None:
        return 1

    info = {
        "pid": pid,
        "pop3": ports[0],
        "pop3s": ports[1],
        "imap": ports[2],
        "imaps": ports[3],
        "ca": os.path.join(folder, "certs", "ca.pem"),
        "mail": os.path.join(folder, "mail"),
        "passwd": passwd,
        "log": log,
        "uid": uid,
        "gid": gid,
    }
    write(os.path.join(folder, "server.info"), "".join(f"{k}={v}\n" for k, v in info.items()))
    return 0


def stop(folder):
    info = {}
    path = os.path.join(folder, "server.info")
    if not os.path.exists(path):
        return 0
    with open(path) as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            info[key] = value
    pid = int(info.get("pid", "0"))
    if pid <= 0:
        return 0
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return 0
    deadline = time.monotonic() + STOP_SECONDS
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return 0
        time.sleep(0.05)
    os.kill(pid, signal.SIGKILL)
    return 0


def read_info(folder):
    info = {}
    path = os.path.join(folder, "server.info")
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                info[key] = value
    return info


def restart(folder):
    """Ends the Dovecot of <folder> (its connections with it) and starts it
    again on the same ports; server.info gets the new pid."""
    folder = os.path.abspath(folder)
    info = read_info(folder)
    if "pid" not in info:
        sys.stderr.write("no server in " + folder + "\n")
        return 1
    old_pid = int(info["pid"])
    stop(folder)
    conf = os.path.join(folder, "dovecot.conf")
    pid = launch(folder, conf, info["log"], int(info["pop3"]), old_pid)
    if pid is None:
        return 1
    info["pid"] = pid
    write(os.path.join(folder, "server.info"), "".join(f"{k}={v}\n" for k, v in info.items()))
    return 0


def main(argv):
    if len(argv) < 3 or argv[1] not in ("start", "stop", "restart"):
        sys.stderr.write(__doc__)
        return 2
    if argv[1] == "stop":
        return stop(argv[2])
    if argv[1] == "restart":
        return restart(argv[2])
    users = [tuple(a.split(":", 1)) for a in argv[3:]] or [("ann", "secret")]
    return start(argv[2], users)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
