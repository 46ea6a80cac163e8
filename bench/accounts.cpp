// How long LoadAccounts takes for a settings file of many accounts, against
// the floor of reading and writing back the same file with TMemIniFileW (the
// I/O every load does anyway). Also the password coding per password.

#include "core/Accounts.h"
#include "bench/BenchRatios.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/MemIniFileW.h"
#include "core/PasswordCode.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Folder for the settings file. main sets it once, before any benchmark runs; WriteSettings
// creates it on first use and points UserDataDir at it.
std::filesystem::path g_folder;

std::string Number(int n) {
    return std::to_string(n);
}

// A settings file with `count` mail accounts, every key set, passwords coded.
void WriteSettings(int count) {
    // The code page is set before EncodePassword, so the password is coded under a known page, the
    // same one BM_DecodePassword sets.
    SetCodePage("WINDOWS-1252");
    const std::string pass = WideToUtf8(EncodePassword(u"secret-password"));
    // LastAcnt carries the count and DefAcnt names account 1, so any count of at least 1 has a
    // default that exists. For count 10 the text opens with "LastAcnt=10".
    std::string text = "[Main]\r\nLastAcnt=" + Number(count) + "\r\nDefAcnt=1\r\n[Accounts]\r\n";
    for (int n = 1; n <= count; ++n)
        text += Number(n) + "=account" + Number(n) + " <user" + Number(n) + "@example.org>\r\n";
    // One [AcntN] section per account, numbered 1..count like the [Accounts] list above it, with
    // every key present and both passwords set to the same coded value.
    for (int n = 1; n <= count; ++n)
        text += "[Acnt" + Number(n) + "]\r\nAcntType=0\r\nAcntName=account" + Number(n) +
                "\r\nFullName=User " + Number(n) + "\r\nAddr=user" + Number(n) +
                "@example.org\r\nOrg=\r\nReplyTo=\r\nAutoCC=\r\nAutoBCC=\r\nProtocol=IMAP\r\n"
                "POPServer=imap.example.org\r\nPOPPort=993\r\nSSL=1\r\nPOPUser=user" +
                Number(n) + "\r\nPOPPass=" + pass +
                "\r\nOnlyNew=1\r\nSMTPServer=smtp.example.org\r\nSMTPPort=465\r\nTLS=1\r\n"
                "SMTPAuth=1\r\nSMTPUser=user" +
                Number(n) + "\r\nSMTPPass=" + pass + "\r\nQuote=1\r\n";
    std::filesystem::create_directories(g_folder);
    // Binary mode keeps the "\r\n" endings byte for byte, and trunc replaces the file a previous
    // Arg wrote.
    std::ofstream(g_folder / "settings.ini", std::ios::binary | std::ios::trunc) << text;
    // The folder is stored as UserDataDir and the table is cleared, so both benchmarks start from
    // this file and an empty table.
    UserDataDir = Utf8ToWide(g_folder.string());
    AccountTable.clear();
}

void BM_LoadAccounts(benchmark::State& state) {
    // The file is written outside the timed loop. Every later pass loads the file as the previous
    // load left it.
    WriteSettings(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LoadAccounts();
        // Taking the table's data pointer keeps the loaded result observable, so the load is not
        // optimised away.
        benchmark::DoNotOptimize(AccountTable.data());
    }
}
// The arguments 10 and 100 produce the names "BM_LoadAccounts/10" and "BM_LoadAccounts/100" that
// main looks up.
BENCHMARK(BM_LoadAccounts)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_ReadAndWriteBackFloor(benchmark::State& state) {
    WriteSettings(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Constructing the ini reads the whole file, and UpdateFile writes it back. The pair is
        // the read and write cost each load also pays.
        TMemIniFileW ini(SettingsFileName());
        ini.UpdateFile();
    }
}
BENCHMARK(BM_ReadAndWriteBackFloor)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_DecodePassword(benchmark::State& state) {
    // Same code page as WriteSettings, so coding and decoding run under one setting.
    SetCodePage("WINDOWS-1252");
    // range(0) is the password length, 16 or 64 'p' characters. The password is coded once, before
    // the loop, so only decoding is timed.
    const std::u16string coded = EncodePassword(std::u16string(state.range(0), u'p'));
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodePassword(coded));
}
BENCHMARK(BM_DecodePassword)->Arg(16)->Arg(64);

} // namespace

int main(int argc, char** argv) {
    // mkdtemp replaces the six X's in place with a unique suffix, so tmpl then holds the created
    // directory's path.
    char tmpl[] = "/tmp/ostrel-bench-accounts-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    // The "UserData" subfolder does not exist yet; WriteSettings creates it.
    g_folder = std::filesystem::path(tmpl) / "UserData";
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These strings match the Arg values registered for both benchmarks, so each load is paired
    // with the floor of the same size.
    for (const char* n : {"10", "100"}) {
        const std::string load = std::string("BM_LoadAccounts/") + n;
        const std::string floor = std::string("BM_ReadAndWriteBackFloor/") + n;
        const auto real = reporter.Ratio(load, floor, TBenchClock::Real);
        const auto cpu = reporter.Ratio(load, floor, TBenchClock::Cpu);
        // If a filter on the command line skipped either benchmark of a pair, that ratio is
        // missing and its line is not printed.
        if (!real || !cpu)
            continue;
        // A load of a non-empty table writes the file twice (the default
        // account's number first, then the normalised file).
        std::printf("LoadAccounts of %s accounts / read+write-back floor: %.2f real, %.2f CPU\n", n,
                    *real, *cpu);
    }
    benchmark::Shutdown();
    // Removes the whole temporary tree, including UserData and its settings file.
    std::filesystem::remove_all(tmpl);
    return 0;
}
