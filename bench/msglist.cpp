// Opening the message list on 10,000 records of the incoming store: its
// ShowMessages (read through TIniFileW's cached image, rows grouped by
// account, the window shown and painted once) against the floor, a plain
// QListWidget filled with the same texts read the same way and shown. Also
// one paint of the list scrolled to its middle against the QListWidget's.
// Target: ShowMessages / floor <= 1.5.

#include "bench/BenchRatios.h"
#include "core/Accounts.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/IniFileW.h"
#include "online/IncomingStore.h"
#include "reading/MsgListForm.h"
#include "reading/ReadingTasks.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRecords = 10000;

class NoTasks : public ReadingTasks {
public:
    void AddGetTask(const TMailMsgs&, int32_t) override {}
    void AddDeleteTask(const TMailMsgs&) override {}
    void AddSendTask(int32_t, const TReplyDraft&) override {}
};

std::u16string W(const std::string& s) {
    return Utf8ToWide(s);
}

// The store as three accounts' checks leave it: two mailboxes and a feed.
void WriteStore() {
    std::vector<TMailMsg> records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        TMailMsg m;
        m.Acnt = 1 + i % 3;
        m.isRSS = m.Acnt == 3;
        m.From = m.isRSS ? u"Release team" : u"Ann Example, news@example.org";
        m.Subj = u"Re: the quarterly figures, number " + W(std::to_string(i));
        m.Date = u"15.12.2026 07:" + W(std::to_string(10 + i % 50)) + u":00";
        m.Size = W(std::to_string(1 + i % 900)) + u" KB";
        m.Attach = i % 7 == 0;
        m.UID = u"1a2b3c4d-" + W(std::to_string(i));
        if (m.isRSS)
            m.BodyPreview = u"The beginning of the item's text, as the feed gave it";
        records.push_back(std::move(m));
    }
    ForceIncomingDir(UserDataDir);
    AppendRecords(UserDataDir, records);
}

struct Setup {
    std::filesystem::path dir;
    NoTasks tasks;
    std::unique_ptr<TMsgListForm> form;
    Setup() {
        dir = std::filesystem::temp_directory_path() /
              ("ostrel-bench-msglist-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "UserData");
        UserDataDir = W((dir / "UserData").string());
        AccountTable.clear();
        for (int n = 1; n <= 3; ++n) {
            TAcnt a;
            a.AcntNo = n;
            a.AcntType = n == 3 ? 1 : 0;
            a.AcntName = u"Account " + W(std::to_string(n));
            a.Addr = u"me" + W(std::to_string(n)) + u"@example.org";
            AccountTable.push_back(a);
        }
        // The window empties the store when it is made, so the store comes after.
        form = std::make_unique<TMsgListForm>(tasks);
        WriteStore();
    }
    ~Setup() {
        form.reset();
        std::filesystem::remove_all(dir);
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_ShowMessages(benchmark::State& state) {
    TMsgListForm& form = *TheSetup().form;
    for (auto _ : state) {
        state.PauseTiming();
        form.ClearMessages();
        form.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        form.ShowMessages();
        QCoreApplication::processEvents();
    }
    if (form.Rows().Messages().size() != kRecords)
        state.SkipWithError("not every record was listed");
}

// The floor: the same reads through TIniFileW, one item of a plain
// QListWidget per record with its texts.
void BM_QListWidgetFloor(benchmark::State& state) {
    TheSetup();
    QListWidget list;
    list.resize(536, 267);
    const std::u16string headers = HeadersFileName(UserDataDir);
    for (auto _ : state) {
        state.PauseTiming();
        list.clear();
        list.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        TIniFileW ini(headers);
        const int32_t last = ini.ReadInteger(u"Main", u"LastID", 0);
        for (int32_t n = 1; n <= last; ++n) {
            const std::u16string sec = W(std::to_string(n));
            if (!ini.SectionExists(sec))
                continue;
            const std::u16string from = ini.ReadString(sec, u"From", u"");
            const std::u16string subj = ini.ReadString(sec, u"Subj", u"");
            const std::u16string date = ini.ReadString(sec, u"Date", u"");
            const std::u16string size = ini.ReadString(sec, u"Size", u"0 B");
            (void)ini.ReadBool(sec, u"Attach", false);
            (void)ini.ReadInteger(sec, u"Acnt", 0);
            (void)ini.ReadString(sec, u"UID", u"");
            const std::u16string preview = ini.ReadString(sec, u"BodyPreview", u"");
            (void)ini.ReadBool(sec, u"isRSS", false);
            (void)ini.ReadString(sec, u"Mailbox", u"");
            list.addItem(QString::fromStdU16String(subj + u"  " + from + u"  " + date + u"  " +
                                                   size + u"  " + preview));
        }
        list.show();
        QCoreApplication::processEvents();
    }
    if (list.count() != kRecords)
        state.SkipWithError("not every record was listed");
}

// One paint of a screenful in the middle of the list.
void BM_PaintMiddle(benchmark::State& state) {
    TMsgListForm& form = *TheSetup().form;
    form.ShowMessages();
    QScrollBar* bar = form.MsgsList->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(form.MsgsList->viewport()->grab());
}

void BM_PaintMiddleQListWidgetFloor(benchmark::State& state) {
    TheSetup();
    QListWidget list;
    list.resize(536, 267);
    for (int i = 0; i < kRecords; ++i)
        list.addItem(QStringLiteral("Re: the quarterly figures, number %1  Ann Example  "
                                    "15.12.2026 07:10:00  12 KB")
                         .arg(i));
    list.show();
    QCoreApplication::processEvents();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(list.viewport()->grab());
}

BENCHMARK(BM_QListWidgetFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintMiddleQListWidgetFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintMiddle)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetCodePage("WINDOWS-1252");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* floor, const char* what, double target) {
        const auto found = reporter.Ratio(ours, floor, TBenchClock::Real);
        if (!found)
            return;
        const double r = *found;
        std::printf("%s: %.2fx the plain QListWidget", what, r);
        if (target > 0)
            std::printf(" (target <= %.1f: %s)", target, r <= target ? "met" : "NOT MET");
        std::printf("\n");
    };
    std::printf("\nmessage list of %d records, ratios to the floor:\n", kRecords);
    ratio("BM_ShowMessages", "BM_QListWidgetFloor", "  ShowMessages", 1.5);
    ratio("BM_PaintMiddle", "BM_PaintMiddleQListWidgetFloor", "  one paint mid-list", 0);
    TheSetup().form.reset();
    benchmark::Shutdown();
    return 0;
}
