// A message naming 20 web pictures, from the viewer's ShowMail to the last
// picture shown (each fetched, decoded and written under Temp on a pool
// thread while the next is fetched, and shown in the document; storing them
// all in the message file comes after and is measured on its own), against
// the floor of fetching the same 20 pictures with sequential libcurl GETs.
// The pictures come from the tests' HTTP server on 127.0.0.1; the loader is
// let through to loopback, as in the tests.
#include "bench/BenchRatios.h"
#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "message/MimeMessage.h"
#include "net/NetworkAddress.h"
#include "online/IncomingStore.h"
#include "reading/AttachmentFiles.h"
#include "reading/ImageEmbedding.h"
#include "reading/LoadImgsThread.h"
#include "reading/MessageBrowser.h"
#include "reading/MessageDocument.h"
#include "reading/ReadingTasks.h"
#include "reading/ViewMsgForm.h"
#include "support/FeedHttpServer.h"
#include "support/TestHelpers.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPictures = 20;

class NoTasks : public ReadingTasks {
public:
    void AddGetTask(const TMailMsgs&, int32_t) override {}
    void AddDeleteTask(const TMailMsgs&) override {}
    void AddSendTask(int32_t, const TReplyDraft&) override {}
};

// A 320 x 200 picture of a few shapes, about the size of a newsletter's.
std::string Picture(int i) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 120, 230));
    QPainter p(&image);
    for (int k = 0; k < 12; ++k)
        p.fillRect((k * 53 + i * 7) % 300, (k * 29) % 180, 20 + k, 15,
                   QColor::fromHsv(k * 30, 200, 150));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string Address(const FeedHttpServer& server, int i) {
    std::string path = "/pictures/p";
    path += std::to_string(i);
    path += ".png";
    return server.Url(path);
}

// A newsletter: a paragraph of text around each picture.
std::string Message(const FeedHttpServer& server) {
    std::string html = "<html><body><h1>News of the week</h1>";
    for (int i = 0; i < kPictures; ++i)
        html += "<p>Story " + std::to_string(i) +
                ": a few lines of text about the picture below, with <b>bold</b> words and "
                "<a href=\"http://example.com/" +
                std::to_string(i) + "\">a link</a>.</p><p><img src=\"" + Address(server, i) +
                "\" width=\"320\" height=\"200\"></p>\r\n";
    html += "</body></html>";
    return "From: News <news@example.org>\r\nTo: b@example.org\r\nSubject: pictures\r\n"
           "Date: Tue, 15 Jan 2008 10:30:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n" +
           html + "\r\n";
}

struct Fixture {
    std::unique_ptr<FeedHttpServer> server;
    std::string message;
    std::vector<std::string> pictures;
    std::filesystem::path pictureFolder;
};
Fixture* fixture = nullptr;

size_t Keep(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_FloorSequentialCurlGets(benchmark::State& state) {
    for (auto _ : state) {
        CURL* c = curl_easy_init();
        std::size_t bytes = 0;
        for (int i = 0; i < kPictures; ++i) {
            std::string body;
            curl_easy_setopt(c, CURLOPT_URL, Address(*fixture->server, i).c_str());
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Keep);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
            curl_easy_setopt(c, CURLOPT_PROXY, "");
            if (curl_easy_perform(c) != CURLE_OK)
                state.SkipWithError("GET failed");
            bytes += body.size();
        }
        curl_easy_cleanup(c);
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_ViewerShowMailToLastPicture(benchmark::State& state) {
    NoTasks tasks;
    TViewMsgForm form(tasks);
    form.ImageLoaderOptions = [] {
        THttpOptions o = PictureHttpOptions(MakeConnectionSettings(10, 10));
        o.isForbiddenAddress = [](const std::string& ip) {
            return ip != "127.0.0.1" && IsLocalOrMulticastAddress(ip);
        };
        return o;
    };
    TMailMsg entry;
    entry.Number = 1;
    for (auto _ : state) {
        state.PauseTiming();
        WriteMessageFile(UserDataDir, 1, fixture->message);
        state.ResumeTiming();
        form.ShowMail(entry);
        while (form.LoadingImages || form.PicturesToShow())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        while (form.PicturesPending())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        TMimeMessage stored;
        stored.LoadFromFile(MessageFileName(UserDataDir, 1));
        if (stored.Parts().size() != kPictures + 1)
            state.SkipWithError("not every picture was embedded");
        // The documents replaced are deleted by the event loop.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// Where the time beyond the GETs goes: decoding the 20 replies and showing
// each in the document in place of its placeholder ...
void BM_PartDecodeAndShow(benchmark::State& state) {
    NoTasks tasks;
    TViewMsgForm form(tasks);
    form.ImageLoaderOptions = nullptr;
    form.show();
    QApplication::processEvents();
    WriteMessageFile(UserDataDir, 1, fixture->message);
    for (auto _ : state) {
        state.PauseTiming();
        form.LoadMessage(1, true);
        form.MessageWindow->document()->documentLayout()->documentSize();
        auto* document = qobject_cast<TMessageDocument*>(form.MessageWindow->document());
        state.ResumeTiming();
        for (int i = 0; i < kPictures; ++i) {
            const TCheckedPicture checked =
                CheckDownloadedPicture(u"p.png", fixture->pictures[static_cast<std::size_t>(i)]);
            document->ShowDownloadedPicture(QString::fromStdString(Address(*fixture->server, i)),
                                            checked.Picture);
            document->documentLayout()->documentSize();
        }
        state.PauseTiming();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// ... of which the main thread has only the showing ...
void BM_PartShowOnMainThread(benchmark::State& state) {
    NoTasks tasks;
    TViewMsgForm form(tasks);
    form.ImageLoaderOptions = nullptr;
    form.show();
    QApplication::processEvents();
    WriteMessageFile(UserDataDir, 1, fixture->message);
    std::vector<QImage> decoded;
    for (int i = 0; i < kPictures; ++i)
        decoded.push_back(
            CheckDownloadedPicture(u"p.png", fixture->pictures[static_cast<std::size_t>(i)])
                .Picture);
    for (auto _ : state) {
        state.PauseTiming();
        form.LoadMessage(1, true);
        form.MessageWindow->document()->documentLayout()->documentSize();
        auto* document = qobject_cast<TMessageDocument*>(form.MessageWindow->document());
        state.ResumeTiming();
        for (int i = 0; i < kPictures; ++i) {
            document->ShowDownloadedPicture(QString::fromStdString(Address(*fixture->server, i)),
                                            decoded[static_cast<std::size_t>(i)]);
            document->documentLayout()->documentSize();
        }
        state.PauseTiming();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

// ... while the decoding worker's part, one picture after the other, is
// the check that decodes each reply and the write of each picture into a
// folder of its own under Temp (each picture let go at once, so its memory
// is the last one's: paging in fresh memory for pictures that stay, which
// the two above include, is left out) ...
void BM_PartDecodeAndKeep(benchmark::State& state) {
    const std::u16string temp = UserDataDir + u"/Temp";
    for (auto _ : state) {
        for (int i = 0; i < kPictures; ++i) {
            const std::string& content = fixture->pictures[static_cast<std::size_t>(i)];
            const TCheckedPicture checked = CheckDownloadedPicture(u"p.png", content);
            if (checked.ContentType.empty() ||
                WriteAttachmentForOpening(content, u"p.png", temp).empty())
                state.SkipWithError("picture not kept");
        }
    }
}

// ... and the one rewrite of the message file that takes them all (GMime
// parse, the new parts, the write beside it with its fsyncs and the rename).
void BM_PartStoreAllPictures(benchmark::State& state) {
    std::vector<TDownloadedPicture> pictures;
    for (int i = 0; i < kPictures; ++i) {
        std::string name = "p";
        name += std::to_string(i);
        name += ".png";
        pictures.push_back({Address(*fixture->server, i),
                            Utf8ToWide((fixture->pictureFolder / name).string()), "image/png"});
    }
    for (auto _ : state) {
        state.PauseTiming();
        WriteMessageFile(UserDataDir, 1, fixture->message);
        state.ResumeTiming();
        if (!EmbedPictureFiles(MessageFileName(UserDataDir, 1), pictures))
            state.SkipWithError("embedding failed");
    }
}

BENCHMARK(BM_FloorSequentialCurlGets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewerShowMailToLastPicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PartDecodeAndShow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PartShowOnMainThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PartDecodeAndKeep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PartStoreAllPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    char folder[] = "/tmp/ostrel-bench-pictures-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::filesystem::path root(folder);
    UserDataDir = std::u16string(folder, folder + std::char_traits<char>::length(folder));
    SetCodePage("WINDOWS-1252");
    ForceIncomingDir(UserDataDir);
    std::filesystem::create_directories(root / "served");
    Fixture f;
    std::size_t pictureBytes = 0;
    for (int i = 0; i < kPictures; ++i) {
        f.pictures.push_back(Picture(i));
        pictureBytes += f.pictures.back().size();
        std::string name = "p";
        name += std::to_string(i);
        name += ".png";
        WriteFileBytes(root / "served" / name, f.pictures.back());
    }
    f.pictureFolder = root / "served";
    f.server = std::make_unique<FeedHttpServer>(root / "served");
    f.message = Message(*f.server);
    fixture = &f;

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* mine = "BM_ViewerShowMailToLastPicture/real_time";
    const char* floor = "BM_FloorSequentialCurlGets/real_time";
    std::printf("message: %zu bytes, %d pictures of %zu bytes in all\n", f.message.size(),
                kPictures, pictureBytes);
    if (const auto r = reporter.Ratio(mine, floor, TBenchClock::Real)) {
        std::printf("ratio ShowMail to last picture / 20 sequential libcurl GETs (floor): %.2f "
                    "(target <= 1.5)\n",
                    *r);
        std::printf("cost per picture beyond its GET: %.2f ms\n",
                    (*reporter.Seconds(mine, TBenchClock::Real) -
                     *reporter.Seconds(floor, TBenchClock::Real)) *
                        1000 / kPictures);
    }
    const auto shows = reporter.Seconds("BM_PartDecodeAndShow/real_time", TBenchClock::Real);
    const auto store = reporter.Seconds("BM_PartStoreAllPictures/real_time", TBenchClock::Real);
    const auto mainThread =
        reporter.Seconds("BM_PartShowOnMainThread/real_time", TBenchClock::Real);
    if (shows && store && mainThread) {
        std::printf("per picture: decoding and showing it %.2f ms, of which showing (the main "
                    "thread's part) %.2f ms; storing all 20 in the message file %.2f ms\n",
                    *shows * 1000 / kPictures, *mainThread * 1000 / kPictures, *store * 1000);
    }
    if (const auto keep = reporter.Seconds("BM_PartDecodeAndKeep/real_time", TBenchClock::Real)) {
        std::printf("the decoding worker's part of all 20 (decode and write under Temp, one "
                    "after the other): %.2f ms\n",
                    *keep * 1000);
    }
    benchmark::Shutdown();
    fixture = nullptr;
    f.server.reset();
    std::filesystem::remove_all(root);
    curl_global_cleanup();
    return 0;
}
