// Opening a large stored message in the viewer (LoadMessage: the MIME parse,
// the header rows, the body's charset, the document with its pictures and
// the attachment list) against the floor any viewer pays for the same
// message: GMime's parse through TMimeMessage::LoadFromFile and
// QTextDocument::setHtml of the same HTML body. Also both with the layout
// of the document at the viewer's width, which is what the user waits for.
// The body sits in a wrapper table of one cell; with a background colour the
// wrapper stays a table and is laid out whole, shown beside for comparison.
#include "bench/BenchRatios.h"
#include "bench/LargeAttachments.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "message/MimeMessage.h"
#include "online/IncomingStore.h"
#include "reading/MessageBrowser.h"
#include "reading/ReadingTasks.h"
#include "reading/ViewMsgForm.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBrowser>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class NoTasks : public ReadingTasks {
public:
    void AddGetTask(const TMailMsgs&, int32_t) override {}
    void AddDeleteTask(const TMailMsgs&) override {}
    void AddSendTask(int32_t, const TReplyDraft&) override {}
};

// A newsletter-like HTML body of about 2 MB, inside a wrapper table of one
// cell: a plain one, as many mailers write it, or one with a background
// colour, which the viewer keeps as a table.
std::string HtmlBody(bool styledWrapper) {
    std::string h = styledWrapper ? "<html><body><table width=\"100%\" bgcolor=\"#f4f4f4\"><tr><td>"
                                  : "<html><body><table width=\"100%\"><tr><td>";
    for (int i = 0; h.size() < 2 * 1024 * 1024; ++i)
        h += "<p>Paragraph " + std::to_string(i) +
             " of the newsletter, with <b>bold</b> words, <i>italic</i> ones and "
             "<a href=\"http://example.com/" +
             std::to_string(i) + "\">a link</a>.</p>\r\n";
    return h + "</td></tr></table></body></html>\r\n";
}

// About 10 MB: the HTML body and five attachments of 1.5 MB each.
std::string LargeMessage(bool styledWrapper) {
    std::string m = "From: Anna <a@example.org>\r\nTo: b@example.org\r\nSubject: large\r\n"
                    "Date: Tue, 15 Jan 2008 10:30:00 +0000\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                    "--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
                    HtmlBody(styledWrapper);
    m += FiveLargeAttachmentParts();
    return m + "--b--\r\n";
}

// Message 1 has the plain wrapper, message 2 the styled one.
constexpr int32_t PlainWrapper = 1;
constexpr int32_t StyledWrapper = 2;

std::u16string MessageFile(int32_t number) {
    return MessageFileName(UserDataDir, number);
}

void LayOut(QTextDocument& document) {
    document.setTextWidth(573);
    benchmark::DoNotOptimize(document.documentLayout()->documentSize());
}

void Floor(benchmark::State& state, bool layout, int32_t number = PlainWrapper) {
    for (auto _ : state) {
        TMimeMessage message;
        message.LoadFromFile(MessageFile(number));
        std::string html;
        for (const TMimePart& p : message.Parts())
            if (p.ContentType == "text/html")
                for (const std::string& line : p.Lines)
                    html += line + "\n";
        QTextDocument document;
        document.setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
        if (layout)
            LayOut(document);
        benchmark::DoNotOptimize(document.characterCount());
    }
}

void Viewer(benchmark::State& state, bool layout, int32_t number = PlainWrapper) {
    NoTasks tasks;
    TViewMsgForm form(tasks);
    // Shown, as the viewer is when it loads: its document view has its size.
    form.show();
    QApplication::processEvents();
    for (auto _ : state) {
        form.LoadMessage(number, false);
        if (layout)
            LayOut(*form.MessageWindow->document());
        if (form.RemoteImages.size() != 0 || form.VisibleRows() != 3)
            state.SkipWithError("not the message expected");
        state.PauseTiming();
        // The documents replaced are deleted by the event loop.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_FloorParseAndSetHtml(benchmark::State& state) {
    Floor(state, false);
}
void BM_ViewerLoadMessage(benchmark::State& state) {
    Viewer(state, false);
}
void BM_FloorWithLayout(benchmark::State& state) {
    Floor(state, true);
}
void BM_ViewerLoadMessageWithLayout(benchmark::State& state) {
    Viewer(state, true);
}

void BM_FloorStyledWrapper(benchmark::State& state) {
    Floor(state, false, StyledWrapper);
}
void BM_ViewerLoadMessageStyledWrapper(benchmark::State& state) {
    Viewer(state, false, StyledWrapper);
}

BENCHMARK(BM_FloorParseAndSetHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerLoadMessage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorWithLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerLoadMessageWithLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorStyledWrapper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerLoadMessageStyledWrapper)->Unit(benchmark::kMillisecond);

void PrintRatio(const RatioReporter& r, const char* what, const char* mine, const char* floor,
                const char* target = "target <= 1.5") {
    if (const auto ratio = r.Ratio(mine, floor, TBenchClock::Cpu))
        std::printf("ratio %s: %.2f (%s)\n", what, *ratio, target);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    char folder[] = "/tmp/ostrel-bench-viewer-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    UserDataDir = std::u16string(folder, folder + std::char_traits<char>::length(folder));
    SetCodePage("WINDOWS-1252");
    ForceIncomingDir(UserDataDir);
    const std::string message = LargeMessage(false);
    WriteMessageFile(UserDataDir, PlainWrapper, message);
    WriteMessageFile(UserDataDir, StyledWrapper, LargeMessage(true));

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("message: %zu bytes, HTML body %zu bytes, 5 attachments\n", message.size(),
                HtmlBody(false).size());
    PrintRatio(reporter, "LoadMessage / (GMime parse + setHtml) (floor)", "BM_ViewerLoadMessage",
               "BM_FloorParseAndSetHtml");
    PrintRatio(reporter, "LoadMessage + layout / floor + layout", "BM_ViewerLoadMessageWithLayout",
               "BM_FloorWithLayout");
    PrintRatio(reporter, "LoadMessage / floor, wrapper with a background (laid out whole)",
               "BM_ViewerLoadMessageStyledWrapper", "BM_FloorStyledWrapper",
               "the table is laid out at once; shown for comparison");
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
