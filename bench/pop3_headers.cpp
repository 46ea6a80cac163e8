// Cost of a POP3 header check across a network: 200 new messages, each
// needing "TOP n 0" and "LIST n", from a Dovecot on loopback behind a proxy
// that delays every chunk 20 ms each way (bench/delay_proxy.py). The floor
// is the one-command-at-a-time exchange (bench/pop3_floor.py); Ostrel's
// client sends its commands in pipelined batches where the server offers
// PIPELINING. Printed: both session times and their ratio (smaller is better).
//
// Plain timing in a custom main: the set-up (a server, a proxy) is made once
// Ostrel runs three whole sessions (the median counts), the floor one:
// its time is the sum of its round trips.

#include "net/LineConnection.h"
#include "net/NetError.h"
#include "net/Pop3Client.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kMessages = 200;
constexpr int kRuns = 3;
const char* const kUser = "bench";
const char* const kPassword = "bench-pw";

fs::path Source(const std::string& rel) {
    const char* root = std::getenv("OSTREL_SOURCE_DIR");
    return fs::path(root ? root : ".") / rel;
}

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::map<std::string, std::string> ReadInfo(const fs::path& p) {
    std::map<std::string, std::string> info;
    std::ifstream in(p);
    std::string line;
    for (int i = 0; i < 100 && std::getline(in, line); ++i)
        if (auto eq = line.find('='); eq != std::string::npos)
            info[line.substr(0, eq)] = line.substr(eq + 1);
    return info;
}

std::string Message(int i) {
    std::string m = "From: Sender <s" + std::to_string(i) +
                    "@example.org>\r\nTo: ann@example.org\r\n"
                    "Subject: message number " +
                    std::to_string(i) +
                    "\r\n"
                    "Date: Tue, 15 Dec 2026 07:00:00 +0000\r\n"
                    "Message-ID: <" +
                    std::to_string(i) + "@example.org>\r\n\r\n";
    for (int l = 0; l < 40; ++l)
        m += "A line of the body, long enough to look like text in a mail.\r\n";
    return m;
}

double OstrelSession(std::uint16_t port) {
    const auto start = Clock::now();
    TLineConnection conn;
    conn.Connect("127.0.0.1", port, false);
    TPop3Options options;
    options.upgradeToTls = false; // the floor speaks in clear too
    TPop3Client client(conn, {}, options);
    client.Open(kUser, kPassword);
    std::vector<std::int32_t> numbers;
    for (const auto& u : client.UniqueIds())
        numbers.push_back(u.number);
    int ok = 0;
    client.HeadersAndSizes(numbers, true,
                           [&](const TPop3HeaderResult& r) { ok += r.headerOk && r.sizeOk; });
    client.Quit();
    if (ok != kMessages)
        throw std::runtime_error("only " + std::to_string(ok) + " headers");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    char tmpl[] = "/tmp/ostrel-bench-pop3-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = tmpl;
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    const fs::path dv = dir / "dovecot";
    const std::string start = "/usr/bin/python3 " + Quote(Source("tests/servers/dovecot.py")) +
                              " start " + Quote(dv) + " " +
                              Quote(std::string(kUser) + ":" + kPassword) + " >/dev/null";
    if (std::system(start.c_str()) != 0) {
        std::printf("pop3_headers: skipped, Dovecot did not start\n");
        fs::remove_all(dir);
        return 0;
    }
    const auto info = ReadInfo(dv / "server.info");
    const int uid = std::stoi(info.at("uid"));
    const int gid = std::stoi(info.at("gid"));
    const fs::path box = fs::path(info.at("mail")) / kUser / "Maildir";
    for (const char* sub : {"", "/new", "/cur", "/tmp"}) {
        fs::create_directories(box.string() + sub);
        [[maybe_unused]] int rc = chown((box.string() + sub).c_str(), uid, gid);
    }
    [[maybe_unused]] int rc = chown(box.parent_path().c_str(), uid, gid);
    for (int i = 1; i <= kMessages; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "1700000000.bench_%06d.localhost", i);
        const fs::path p = box / "new" / name;
        std::ofstream(p, std::ios::binary) << Message(i);
        rc = chown(p.c_str(), uid, gid);
    }

    // The delaying proxy, ended by its pid below.
    const std::string proxyScript = Source("bench/delay_proxy.py").string();
    const std::string portFile = (dir / "proxy.port").string();
    const std::string target = info.at("pop3");
    std::vector<std::string> args = {"/usr/bin/python3", proxyScript, "--target",    target,
                                     "--delay-ms",       "20",        "--port-file", portFile,
                                     "--max-seconds",    "600"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t proxy = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&proxy, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        return 1;
    }
    posix_spawn_file_actions_destroy(&actions);
    int proxyPort = 0;
    for (int i = 0; i < 200 && proxyPort == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream in(portFile);
        in >> proxyPort;
    }

    int status = 0;
    if (proxyPort == 0) {
        std::printf("pop3_headers: the proxy did not start\n");
        status = 1;
    } else {
        try {
            std::vector<double> ostrel;
            for (int r = 0; r < kRuns; ++r)
                ostrel.push_back(OstrelSession(static_cast<std::uint16_t>(proxyPort)));
            const std::string floorCmd =
                "/usr/bin/python3 " + Quote(Source("bench/pop3_floor.py")) + " --port " +
                std::to_string(proxyPort) + " --user " + kUser + " --password " + kPassword +
                " --repeat 1";
            double floorSeconds = 0;
            int floorCount = 0;
            if (FILE* f = popen(floorCmd.c_str(), "r")) {
                if (std::fscanf(f, "%lf %d", &floorSeconds, &floorCount) != 2)
                    floorSeconds = 0;
                pclose(f);
            }
            const double ours = Median(ostrel);
            std::printf("POP3 headers and sizes of %d messages, 20 ms each way:\n", kMessages);
            std::printf("  ostrel (pipelined)         %8.3f s\n", ours);
            if (floorSeconds > 0 && floorCount == kMessages) {
                std::printf("  floor (one at a time)      %8.3f s\n", floorSeconds);
                std::printf("  ratio ostrel/floor         %8.3f\n", ours / floorSeconds);
            } else {
                std::printf("  floor: no figure\n");
                status = 1;
            }
        } catch (const std::exception& e) {
            std::printf("pop3_headers: %s\n", e.what());
            status = 1;
        }
    }
    kill(proxy, SIGTERM);
    waitpid(proxy, nullptr, 0);
    const std::string stop =
        "/usr/bin/python3 " + Quote(Source("tests/servers/dovecot.py")) + " stop " + Quote(dv);
    [[maybe_unused]] int stopped = std::system(stop.c_str());
    fs::remove_all(dir);
    return status;
}
