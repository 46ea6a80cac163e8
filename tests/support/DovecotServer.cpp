/*
 * Runs a private mail server for tests through a Python helper script and drives it through its
 * files. The constructor runs the helper's start command, which writes server.info as key=value
 * lines; pid, ports, CA, mail root, passwd file, log and the server's uid/gid are read from it.
 * Mailboxes are maildir folders created on demand by MaildirOf, owned by the server's uid when
 * running as root, and messages are written in tmp and renamed into new. Restart reruns the helper
 * and rereads only the pid; the destructor sends SIGTERM, waits, then SIGKILL.
 */
#include "support/DovecotServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Quotes for the shell: a single quote closes the quoting, adds an escaped quote and reopens it,
// so "it's" becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Reads at most 100 lines; a key is everything before the first '=', a later duplicate overwrites,
// and a missing file gives an empty map.
std::map<std::string, std::string> ReadInfo(const std::filesystem::path& p) {
    std::map<std::string, std::string> info;
    std::ifstream in(p);
    std::string line;
    for (int i = 0; i < 100 && std::getline(in, line); ++i) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            info[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return info;
}

std::string Tail(const std::string& text, std::size_t n) {
    return text.size() <= n ? text : text.substr(text.size() - n);
}

} // namespace

// Checked first so a missing binary gives a clear reason instead of a failed script run.
TDovecotServer::TDovecotServer(const TUsers& users) {
    if (access("/usr/sbin/dovecot", X_OK) != 0)
        throw std::runtime_error("/usr/sbin/dovecot is not installed (scripts/deps.sh test)");
    dir_ = std::make_unique<TempDir>();
    // Dovecot's unprivileged processes must pass through to their folders.
    ::chmod(dir_->path().c_str(), 0755);
    folder_ = dir_->path() / "dovecot";
    std::string cmd = "/usr/bin/python3 " + Quote(SourcePath("tests/servers/dovecot.py").string()) +
                      " start " + Quote(folder_.string());
    for (const auto& [user, password] : users) {
        // Each user is passed as "user:password", so a colon or newline in either would split the
        // entry.
        if (user.find_first_of(":\n") != std::string::npos ||
            password.find_first_of(":\n") != std::string::npos)
            throw std::invalid_argument("bad test user " + user);
        cmd += " " + Quote(user + ":" + password);
    }
    // All of the helper's output goes to start.txt so its end can be quoted when starting fails.
    cmd += " >" + Quote((dir_->path() / "start.txt").string()) + " 2>&1";
    const int rc = std::system(cmd.c_str());
    const auto info = ReadInfo(folder_ / "server.info");
    // A zero exit status alone is not enough; server.info must also name a pid. A missing key
    // after that makes info.at throw std::out_of_range.
    if (rc != 0 || info.count("pid") == 0)
        throw std::runtime_error("dovecot did not start: " +
                                 Tail(ReadFileBytes(dir_->path() / "start.txt"), 3000));
    pid_ = std::stoi(info.at("pid"));
    pop3_ = static_cast<std::uint16_t>(std::stoi(info.at("pop3")));
    pop3s_ = static_cast<std::uint16_t>(std::stoi(info.at("pop3s")));
    imap_ = static_cast<std::uint16_t>(std::stoi(info.at("imap")));
    imaps_ = static_cast<std::uint16_t>(std::stoi(info.at("imaps")));
    ca_ = info.at("ca");
    mail_ = info.at("mail");
    passwd_ = info.at("passwd");
    log_ = info.at("log");
    uid_ = std::stoi(info.at("uid"));
    gid_ = std::stoi(info.at("gid"));
    // Creates every user's INBOX folders now, so a test sees them before its first message.
    for (const auto& u : users)
        MaildirOf(u.first, "INBOX");
}

TDovecotServer::~TDovecotServer() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Polls up to 200 times, 25 ms apart (5 s); kill with signal 0 failing with ESRCH means the
    // process is gone. If it outlives that, it is killed.
    for (int i = 0; i < 200; ++i) {
        if (kill(pid_, 0) != 0 && errno == ESRCH)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    kill(pid_, SIGKILL);
}

// Catches any std::exception from the constructor; running as root sets mustFail, elsewhere why is
// prefixed to mark it as a reason to skip.
std::unique_ptr<TDovecotServer> TDovecotServer::StartOrExplain(const TUsers& users,
                                                               std::string& why, bool& mustFail) {
    mustFail = false;
    try {
        return std::make_unique<TDovecotServer>(users);
    } catch (const std::exception& e) {
        why = e.what();
        mustFail = geteuid() == 0;
        if (!mustFail)
            why = "no Dovecot for a non-root user here: " + why;
        return nullptr;
    }
}

void TDovecotServer::Restart() {
    const std::string cmd =
        "/usr/bin/python3 " + Quote(SourcePath("tests/servers/dovecot.py").string()) + " restart " +
        Quote(folder_.string()) + " >" + Quote((dir_->path() / "restart.txt").string()) + " 2>&1";
    const int rc = std::system(cmd.c_str());
    const auto info = ReadInfo(folder_ / "server.info");
    if (rc != 0 || info.count("pid") == 0)
        throw std::runtime_error("dovecot did not restart: " +
                                 Tail(ReadFileBytes(dir_->path() / "restart.txt"), 3000));
    // Ports and paths are kept from the first start; only the pid changes.
    pid_ = std::stoi(info.at("pid"));
}

// Only as root: folders the test creates must belong to the server's uid/gid so it can use them;
// as another user nothing changes.
void TDovecotServer::Chown(const std::filesystem::path& p) const {
    if (geteuid() == 0 && chown(p.c_str(), static_cast<uid_t>(uid_), static_cast<gid_t>(gid_)) != 0)
        throw std::runtime_error("chown " + p.string());
}

void TDovecotServer::AddUser(const std::string& user, const std::string& password) {
    {
        std::ofstream out(passwd_, std::ios::app | std::ios::binary);
        // One passwd-file line with a {PLAIN} password and six empty fields; the inner scope
        // closes the file before the mailbox is made and the wait starts.
        out << user << ":{PLAIN}" << password << "::::::\n";
        if (!out)
            throw std::runtime_error("can't write " + passwd_.string());
    }
    MaildirOf(user, "INBOX");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
}

// INBOX is the Maildir folder itself and any other mailbox a ".name" folder inside it: user "u",
// mailbox "Sent" gives mail_/u/Maildir/.Sent with new, cur and tmp. Parents come first in the list
// since create_directory makes one level at a time.
std::filesystem::path TDovecotServer::MaildirOf(const std::string& user,
                                                const std::string& mailbox) const {
    std::filesystem::path dir = mail_ / user;
    std::filesystem::path box = dir / "Maildir";
    if (mailbox != "INBOX")
        box /= "." + mailbox;
    for (const auto& p : {dir, dir / "Maildir", box, box / "new", box / "cur", box / "tmp"}) {
        if (!std::filesystem::exists(p)) {
            std::filesystem::create_directory(p);
            ::chmod(p.c_str(), 0700);
            Chown(p);
        }
    }
    return box;
}

std::filesystem::path TDovecotServer::AddMessage(const std::string& user,
                                                 const std::string& mailbox,
                                                 const std::string& bytes) {
    const std::filesystem::path box = MaildirOf(user, mailbox);
    // Names that sort in the order the messages were added.
    char serial[16];
    // The counter is zero-padded to eight digits, so "00000002" sorts before "00000010"; the time
    // prefix keeps later seconds after earlier ones.
    std::snprintf(serial, sizeof serial, "%08u", ++counter_);
    const std::string name = std::to_string(std::time(nullptr)) + ".ostrel" +
                             std::to_string(getpid()) + "_" + serial + ".localhost";
    // Written in tmp and moved, as maildir asks, so the server never sees half a file.
    const std::filesystem::path tmp = box / "tmp" / name;
    WriteFileBytes(tmp, bytes);
    Chown(tmp);
    const std::filesystem::path target = box / "new" / name;
    // The file appears in new only when complete, by the rename from tmp in the same mailbox.
    std::filesystem::rename(tmp, target);
    return target;
}

std::size_t TDovecotServer::MessageCount(const std::string& user,
                                         const std::string& mailbox) const {
    const std::filesystem::path box = MaildirOf(user, mailbox);
    std::size_t n = 0;
    // Counts regular files in new and cur; tmp is left out, and MaildirOf creates the folders
    // first if they are missing.
    for (const char* sub : {"new", "cur"})
        for (const auto& e : std::filesystem::directory_iterator(box / sub))
            n += e.is_regular_file();
    return n;
}

std::string TDovecotServer::Log() const {
    return ReadFileBytes(log_);
}
