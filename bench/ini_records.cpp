// Cost of the incoming store's index writes through TIniFileW: 10,000
// records of nine keys, each followed by "LastID" in "Main", then all of them
// read back through a fresh TIniFileW. The figure that matters is how the
// cost of a record grows with the file: records 9,001-10,000 against records
// 1-1,000 (it must stay under 2). The floor is the naive way: parse the whole
// file and rewrite it on every call.
//
// Plain timing in a custom main: each phase runs once over a growing file,
// which Google Benchmark's repeated iterations can't express.

#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "core/IniImageCache.h"
#include "core/MemIniFileW.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::u16string W(const std::string& s) {
    return Utf8ToWide(s);
}

// One record of the incoming store, written as the check writes it.
void AppendRecord(TCustomIniFileW& ini, int acnt) {
    int n = ini.ReadInteger(u"Main", u"LastID", 0) + 1;
    std::u16string sec = W(std::to_string(n));
    ini.WriteString(sec, u"From", u"Ann Example, news@example.org");
    ini.WriteString(sec, u"Subj", u"Re: the quarterly figures, number " + sec);
    ini.WriteString(sec, u"Date", u"15.12.2026 07:" + W(std::to_string(10 + n % 50)) + u":00");
    ini.WriteString(sec, u"Size", W(std::to_string(1 + n % 900)) + u" KB");
    ini.WriteBool(sec, u"Attach", n % 3 == 0);
    ini.WriteInteger(sec, u"Acnt", acnt);
    ini.WriteString(sec, u"UID", u"1a2b3c4d-" + sec);
    ini.WriteString(sec, u"BodyPreview", u"");
    ini.WriteBool(sec, u"isRSS", false);
    ini.WriteInteger(u"Main", u"LastID", n);
}

// The naive store: every call loads the whole file and every write saves it,
// either by UpdateFile (temporary file, flushed to disk, renamed) or by plain
// overwriting the old bytes in place, which shows the cost of parsing and writing alone.
class NaiveIni : public TCustomIniFileW {
public:
    NaiveIni(std::u16string fileName, bool flush)
        : TCustomIniFileW(std::move(fileName)), flush_(flush) {}
    std::u16string ReadString(const std::u16string& s, const std::u16string& k,
                              const std::u16string& d) override {
        return TMemIniFileW(FileName()).ReadString(s, k, d);
    }
    void WriteString(const std::u16string& s, const std::u16string& k,
                     const std::u16string& v) override {
        TMemIniFileW ini(FileName());
        ini.WriteString(s, k, v);
        if (flush_) {
            ini.UpdateFile();
        } else {
            // Written over the old bytes without truncating first: ext4 flushes
            // a file truncated to zero on close, which would hide the parse cost.
            std::string bytes = ini.SaveToBytes();
            int fd = open(WideToUtf8(FileName()).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) {
                (void)!pwrite(fd, bytes.data(), bytes.size(), 0);
                (void)!ftruncate(fd, static_cast<off_t>(bytes.size()));
                close(fd);
            }
        }
    }
    void ReadSection(const std::u16string&, std::vector<std::u16string>&) override {}
    void ReadSections(std::vector<std::u16string>&) override {}
    void ReadSectionValues(const std::u16string&, std::vector<std::u16string>&) override {}
    void EraseSection(const std::u16string&) override {}
    void DeleteKey(const std::u16string&, const std::u16string&) override {}
    void UpdateFile() override {}

private:
    bool flush_;
};

struct WriteRun {
    std::vector<double> perRecordUs;
    double totalS = 0;
};

WriteRun WriteRecords(int count, const std::function<std::unique_ptr<TCustomIniFileW>()>& open) {
    WriteRun run;
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        auto t0 = Clock::now();
        {
            auto ini = open();
            AppendRecord(*ini, i % 4);
        }
        run.perRecordUs.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    run.totalS = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

double Mean(const std::vector<double>& v, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += v[i];
    return sum / static_cast<double>(to - from);
}

// Mean cost of the last tenth of the records over that of the first tenth.
double Growth(const WriteRun& r) {
    std::size_t tenth = r.perRecordUs.size() / 10;
    return Mean(r.perRecordUs, r.perRecordUs.size() - tenth, r.perRecordUs.size()) /
           Mean(r.perRecordUs, 0, tenth);
}

} // namespace

int main(int argc, char** argv) {
    int records = argc > 1 ? std::atoi(argv[1]) : 10000;
    // The naive ways parse the whole file on every call (and the flushed one
    // waits for the disk on every write): a few hundred records show their
    // trend in about a minute.
    int naiveRecords = argc > 2 ? std::atoi(argv[2]) : 200;
    int naivePlainRecords = argc > 3 ? std::atoi(argv[3]) : 1000;
    auto dir =
        std::filesystem::temp_directory_path() / ("ostrel-bench-ini-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::u16string headers = W((dir / "Headers.dat").string());
    const std::u16string naivePath = W((dir / "Naive.dat").string());

    WriteRun ours = WriteRecords(records, [&] { return std::make_unique<TIniFileW>(headers); });
    std::size_t tenth = static_cast<std::size_t>(records) / 10;
    std::printf("TIniFileW: %d records written in %.3f s (%.1f us per record)\n", records,
                ours.totalS, ours.totalS * 1e6 / records);
    std::printf("  records 1-%zu: %.1f us per record; records %zu-%d: %.1f us per record\n", tenth,
                Mean(ours.perRecordUs, 0, tenth), records - tenth + 1, records,
                Mean(ours.perRecordUs, records - tenth, records));
    std::printf("  growth (last tenth / first tenth): %.2f (must stay under 2: %s)\n", Growth(ours),
                Growth(ours) < 2.0 ? "met" : "NOT MET");
    std::printf("  file size: %ju bytes\n",
                static_cast<uintmax_t>(std::filesystem::file_size(dir / "Headers.dat")));

    // Reading back: a fresh object over the unchanged file reuses the parsed picture.
    uint64_t loadsBefore = IniImageCache::Instance().Loads();
    auto readAll = [&] {
        auto t0 = Clock::now();
        TIniFileW ini(headers);
        int last = ini.ReadInteger(u"Main", u"LastID", 0);
        std::size_t chars = 0;
        for (int n = 1; n <= last; ++n) {
            std::u16string sec = W(std::to_string(n));
            for (auto key : {u"From", u"Subj", u"Date", u"Size", u"UID", u"BodyPreview"})
                chars += ini.ReadString(sec, key, u"").size();
            chars += static_cast<std::size_t>(ini.ReadBool(sec, u"Attach", false));
            chars += static_cast<std::size_t>(ini.ReadInteger(sec, u"Acnt", 0));
            chars += static_cast<std::size_t>(ini.ReadBool(sec, u"isRSS", false));
        }
        double s = std::chrono::duration<double>(Clock::now() - t0).count();
        return std::make_pair(s, chars + static_cast<std::size_t>(last));
    };
    auto warm = readAll();
    uint64_t warmLoads = IniImageCache::Instance().Loads() - loadsBefore;
    IniImageCache::Instance().Forget((dir / "Headers.dat").string());
    auto cold = readAll();
    std::printf("Read back through a fresh TIniFileW: %.3f s (%.2f us per record, %ju file "
                "parses); after dropping the cached picture: %.3f s\n",
                warm.first, warm.first * 1e6 / records, static_cast<uintmax_t>(warmLoads),
                cold.first);

    const double oursLast = Mean(ours.perRecordUs, records - tenth, records);
    auto naiveRun = [&](const char* title, int count, bool flush, const std::u16string& file) {
        WriteRun naive =
            WriteRecords(count, [&] { return std::make_unique<NaiveIni>(file, flush); });
        std::size_t t = static_cast<std::size_t>(count) / 10;
        double last = Mean(naive.perRecordUs, count - t, count);
        std::printf("Naive floor, %s, on %d records only: %.3f s (%.1f us per record)\n", title,
                    count, naive.totalS, naive.totalS * 1e6 / count);
        std::printf("  records 1-%zu: %.1f us per record; records %zu-%d: %.1f us per record\n", t,
                    Mean(naive.perRecordUs, 0, t), count - t + 1, count, last);
        std::printf("  growth (last tenth / first tenth): %.2f\n", Growth(naive));
        std::printf("  its records %zu-%d cost %.0f times TIniFileW's records %zu-%d\n",
                    count - t + 1, count, last / oursLast, records - tenth + 1, records);
    };
    naiveRun("load + WriteString + UpdateFile per write (flushed to disk)", naiveRecords, true,
             naivePath);
    naiveRun("load + WriteString + plain overwrite per write (no flush)", naivePlainRecords, false,
             W((dir / "NaivePlain.dat").string()));

    std::filesystem::remove_all(dir);
    // The verdict is printed, not returned: ./bench.sh goes on to the other programs.
    return 0;
}
