// The viewer's loader of web pictures against an HTTP server on loopback:
// which replies become pictures of the message, the message file read back
// after embedding, addresses asked for once, the scroll position kept, a
// full disk, and a viewer closed or deleted in the middle of a download.
#include "core/CodePage.h"
#include "net/NetworkAddress.h"
#include "reading/ImageEmbedding.h"
#include "reading/LoadImgsThread.h"
#include "reading/MessageBrowser.h"
#include "reading/OpenViewers.h"
#include "reading/PendingPictures.h"
#include "reading/ReadingTestSupport.h"
#include "reading/ViewMsgForm.h"
#include "support/FeedHttpServer.h"
#include "support/FileSizeLimit.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

// A picture of each kind the tests serve, and bytes that are none.
QImage Red() {
    QImage image(31, 17, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

std::string Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

const std::string& RedPng() {
    static const std::string bytes = Encoded(Red(), "PNG");
    return bytes;
}
const std::string& RedJpeg() {
    static const std::string bytes = Encoded(Red(), "JPEG");
    return bytes;
}

// An alternative of text and HTML; the HTML names `sources` as pictures.
std::string MessageWith(const QStringList& sources, int paragraphs = 1) {
    std::string html = "<html><body>";
    for (int i = 0; i < paragraphs; ++i)
        html += "<p>Paragraph " + std::to_string(i) + "</p>";
    for (const QString& s : sources)
        html += "<p><img src=\"" + s.toStdString() + "\"></p>";
    html += "<p>After</p></body></html>";
    return "From: Anna <anna@example.org>\r\nTo: bob@example.org\r\nSubject: Pictures\r\n"
           "Date: Tue, 15 Jan 2008 10:30:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
           "--alt\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlain version\r\n"
           "--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
           html + "\r\n--alt--\r\n";
}

// Loopback stands for the Internet here; every other address still by the
// program's own rule. The program itself never loosens the rule.
THttpOptions LoopbackAllowed(const std::string& caFile = {}) {
    THttpOptions o = PictureHttpOptions(MakeConnectionSettings(5, 5, caFile));
    o.isForbiddenAddress = [](const std::string& ip) {
        return ip != "127.0.0.1" && IsLocalOrMulticastAddress(ip);
    };
    return o;
}

TViewMsgForm* OpenViewer(RecordingTasks& tasks, std::function<THttpOptions()> options) {
    auto* form = new TViewMsgForm(tasks);
    form->SetSlot(RegisterViewer(form));
    form->ImageLoaderOptions = std::move(options);
    return form;
}

// The loader of `form` has ended, its pictures are stored and every loader
// object is gone.
bool LoaderDone(const TViewMsgForm* form) {
    return QTest::qWaitFor(
               [form] { return !form || (!form->LoadingImages && !form->PicturesPending()); },
               60000) &&
           QTest::qWaitFor([] { return TLoadImgsThread::LiveLoaders() == 0; }, 60000);
}

// The picture the viewer's document shows for a source.
QImage Shown(TViewMsgForm& form, const QString& source) {
    return qvariant_cast<QImage>(
        form.MessageWindow->document()->resource(QTextDocument::ImageResource, QUrl(source)));
}

bool IsRed(const QImage& image) {
    return image.size() == Red().size() && QColor(image.pixel(5, 5)).red() > 200 &&
           QColor(image.pixel(5, 5)).green() < 60;
}

// The server's pictures and its record of the paths asked for.
struct PictureServer {
    TempDir root;
    std::unique_ptr<FeedHttpServer> http;

    explicit PictureServer(const std::string& cert = {}, const std::string& key = {}) {
        WriteFileBytes(root / "red.png", RedPng());
        WriteFileBytes(root / "Red.png", RedPng());
        WriteFileBytes(root / "photo.png", RedJpeg()); // a JPEG under a PNG name
        WriteFileBytes(root / "photo.jpg", RedJpeg());
        WriteFileBytes(root / "notes.png", "These are no pictures at all.\n");
        http = std::make_unique<FeedHttpServer>(root.path(), cert, key);
    }
    QString Url(const std::string& path) const { return QString::fromStdString(http->Url(path)); }
    QStringList Requests() const {
        THttpOptions o;
        o.isPrivateAddress = {};
        THttpClient client(o);
        const THttpResult r = client.Get(http->Url("/requests"));
        return QString::fromStdString(r.body).split(u'\n', Qt::SkipEmptyParts);
    }
};

// Waits up to 20 s for `done` without letting the main thread take any
// event, as a viewer busy with something else.
bool WaitWithoutEvents(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(20);
    }
    return true;
}

std::u16string FileOf(int32_t number) {
    return MessageFileName(UserDataDir, number);
}
std::string BytesOf(int32_t number) {
    return ReadFileBytes(std::filesystem::path(U8(FileOf(number))));
}

} // namespace

class ImageLoaderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        OpenReadingTestProgram();
        // The tests' own requests to the server go straight to loopback.
        qputenv("no_proxy", "*");
        qputenv("NO_PROXY", "*");
    }
    void cleanupTestCase() { CloseReadingTestProgram(); }
    void init() { FailOnUnexpectedWarnings(); }

    void pictureHttpSettings() {
        const THttpOptions o = PictureHttpOptions(MakeConnectionSettings(7, 600, "/ca.pem"));
        QCOMPARE(o.userAgent, std::string("Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)"));
        QCOMPARE(o.maxRedirects, 5L);
        QCOMPARE(o.maxBodyBytes, std::size_t(10 * 1024 * 1024));
        QCOMPARE(o.connectTimeout, std::chrono::milliseconds(7000));
        QCOMPARE(o.totalTimeout, std::chrono::milliseconds(60000));
        QCOMPARE(o.caFile, std::string("/ca.pem"));
        QVERIFY(o.isForbiddenAddress);
        for (const char* ip : {"127.0.0.1", "10.1.2.3", "192.168.0.1", "169.254.169.254",
                               "224.0.0.251", "::1", "fe80::1", "ff02::fb"})
            QVERIFY2(o.isForbiddenAddress(ip), ip);
        QVERIFY(!o.isForbiddenAddress("93.184.216.34"));
        QVERIFY(!o.isForbiddenAddress("2606:4700::1111"));
    }

    void pictureNames_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("last component") << "http://a.example/x/pic.png"
                                        << "pic.png";
        QTest::newRow("ends in a slash") << "http://a.example/x/"
                                         << "";
        QTest::newRow("query made safe") << "http://a.example/p?id=1&s=2"
                                         << "p_id=1&s=2";
        QTest::newRow("dot dot") << "http://a.example/x/.."
                                 << "__";
        QTest::newRow("host only") << "https://a.example"
                                   << "a.example";
    }
    void pictureNames() {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QCOMPARE(QString::fromStdU16String(DownloadedPictureName(address.toStdString())), name);
    }

    void pictureTypes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("type");
        const QByteArray png = QByteArray::fromStdString(RedPng());
        const QByteArray jpeg = QByteArray::fromStdString(RedJpeg());
        QTest::newRow("png by name") << "a.png" << png << "image/png";
        QTest::newRow("jpeg by name") << "a.JPEG" << jpeg << "image/jpeg";
        QTest::newRow("no extension: by the bytes") << "p_id=1" << png << "image/png";
        QTest::newRow("a name that lies") << "a.png" << jpeg << "image/jpeg";
        QTest::newRow("text under a picture's name") << "a.png" << QByteArray("hello, world") << "";
        QTest::newRow("cut off picture") << "a.png" << png.left(20) << "";
        QTest::newRow("empty") << "a.gif" << QByteArray() << "";
    }
    void pictureTypes() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, type);
        QCOMPARE(QString::fromStdString(
                     DownloadedPictureType(name.toStdU16String(), content.toStdString())),
                 type);
    }

    // One picture address in a message, and what the loader makes of it.
    void outcomes_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type"); // empty: not embedded
        QTest::addColumn<bool>("requested");
        QTest::newRow("a picture") << "/pictures/red.png"
                                   << "image/png" << true;
        QTest::newRow("a JPEG under a PNG name") << "/pictures/photo.png"
                                                 << "image/jpeg" << true;
        QTest::newRow("a slow picture") << "/slow/1/red.png"
                                        << "image/png" << true;
        QTest::newRow("5 redirections") << "/redirect/4/photo.jpg"
                                        << "image/jpeg" << true;
        QTest::newRow("6 redirections") << "/redirect/5/photo.jpg"
                                        << "" << true;
        QTest::newRow("a redirect loop") << "/loop"
                                         << "" << true;
        QTest::newRow("redirected to file:") << "/to-file"
                                             << "" << true;
        QTest::newRow("50 MB") << "/big/50"
                               << "" << true;
        QTest::newRow("not found") << "/pictures/missing.png"
                                   << "" << true;
        QTest::newRow("server error") << "/status/500"
                                      << "" << true;
        QTest::newRow("no picture") << "/pictures/notes.png"
                                    << "" << true;
        QTest::newRow("ending in /") << "/pictures/"
                                     << "" << false;
    }
    void outcomes() {
        QFETCH(QString, path);
        QFETCH(QString, type);
        QFETCH(bool, requested);
        PictureServer server;
        ReadingFolder folder;
        const QString address = server.Url(path.toStdString());
        const std::string before = MessageWith({address});
        folder.WriteMessage(1, before);
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks, [] { return LoopbackAllowed(); });
        form->ShowMail(MailEntry(1));
        QCOMPARE(form->RemoteImages, std::vector<std::string>{address.toStdString()});
        QVERIFY(form->LoadingImages);
        QVERIFY(form->ImageLoader);
        QVERIFY(LoaderDone(form));
        QVERIFY(!form->LoadingImages);
        QVERIFY(!form->ImageLoader);
        QCOMPARE(server.Requests().contains(path), requested);

        if (type.isEmpty()) {
            QCOMPARE(BytesOf(1), before);
            QVERIFY(!IsRed(Shown(*form, address)));
            delete form;
            return;
        }
        QVERIFY(IsRed(Shown(*form, address)));
        // Read back: everything the message held, under multipart/related,
        // and the picture with its address as content ID.
        TMimeMessage reread;
        QVERIFY(reread.LoadFromFile(FileOf(1)));
        QCOMPARE(reread.ContentType(), std::string("multipart/related"));
        const auto& parts = reread.Parts();
        QCOMPARE(parts.size(), std::size_t(4));
        QCOMPARE(parts[0].ContentType, std::string("multipart/alternative"));
        QCOMPARE(parts[1].ContentType, std::string("text/plain"));
        QCOMPARE(parts[1].Lines, std::vector<std::string>{"Plain version"});
        QCOMPARE(parts[2].ContentType, std::string("text/html"));
        QCOMPARE(parts[2].ParentPart, 0);
        QCOMPARE(parts[3].ParentPart, -1);
        QCOMPARE(parts[3].ContentType, type.toStdString());
        QCOMPARE(parts[3].ContentID, "<" + address.toStdString() + ">");
        QCOMPARE(parts[3].Content, type == "image/png" ? RedPng() : RedJpeg());
        // A message whose pictures were stored shows them at once.
        QPointer<TViewMsgForm> again = OpenViewer(tasks, [] { return LoopbackAllowed(); });
        again->ShowMail(MailEntry(1));
        QVERIFY(again->RemoteImages.empty());
        QVERIFY(!again->LoadingImages);
        QVERIFY(!again->ImageLoader);
        QVERIFY(IsRed(Shown(*again, address)));
        delete again;
        delete form;
    }

    // The same address twice is asked for once and shown in both places; one
    // that differs in letter case counts as the same address but is no
    // content ID of the message, so it keeps its placeholder.
    void sameAddressTwiceAndInOtherCase() {
        PictureServer server;
        ReadingFolder folder;
        const QString address = server.Url("/pictures/red.png");
        const QString otherCase = server.Url("/pictures/Red.png");
        folder.WriteMessage(1, MessageWith({address, address, otherCase}));
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks, [] { return LoopbackAllowed(); });
        form->ShowMail(MailEntry(1));
        QCOMPARE(form->RemoteImages, std::vector<std::string>{address.toStdString()});
        QVERIFY(LoaderDone(form));
        QCOMPARE(server.Requests(), QStringList{QStringLiteral("/pictures/red.png")});
        TMimeMessage reread;
        reread.LoadFromFile(FileOf(1));
        QCOMPARE(reread.Parts().size(), std::size_t(4));
        QVERIFY(IsRed(Shown(*form, address)));
        QVERIFY(!IsRed(Shown(*form, otherCase)));
        int shownTwice = 0;
        QTextDocument* doc = form->MessageWindow->document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat() &&
                    it.fragment().charFormat().toImageFormat().name() == address)
                    ++shownTwice;
        QCOMPARE(shownTwice, 2);
        delete form;
    }

    void picturesBehindHttps_data() {
        QTest::addColumn<bool>("withCa");
        QTest::newRow("trusted through the CA file") << true;
        QTest::newRow("an unknown CA") << false;
    }
    void picturesBehindHttps() {
        QFETCH(bool, withCa);
        TempDir certs;
        MakeTestCertificates(certs.path());
        PictureServer server((certs / "server.pem").string(), (certs / "server.key").string());
        ReadingFolder folder;
        const QString address = server.Url("/pictures/red.png");
        QVERIFY(address.startsWith(QStringLiteral("https://")));
        const std::string before = MessageWith({address});
        folder.WriteMessage(1, before);
        const std::string ca = withCa ? (certs / "ca.pem").string() : std::string();
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks, [ca] { return LoopbackAllowed(ca); });
        form->ShowMail(MailEntry(1));
        QVERIFY(LoaderDone(form));
        QCOMPARE(IsRed(Shown(*form, address)), withCa);
        QCOMPARE(BytesOf(1) == before, !withCa);
        delete form;
    }

    // The program's own rule: nothing on the user's machine is reached.
    void theProgramNeverReachesLoopback() {
        PictureServer server;
        ReadingFolder folder;
        const QString address = server.Url("/pictures/red.png");
        const std::string before = MessageWith({address});
        folder.WriteMessage(1, before);
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form =
            OpenViewer(tasks, [] { return PictureHttpOptions(MakeConnectionSettings(5, 5)); });
        form->ShowMail(MailEntry(1));
        QVERIFY(LoaderDone(form));
        QVERIFY(server.Requests().isEmpty());
        QCOMPARE(BytesOf(1), before);
        delete form;
    }

    void scrollPositionIsKept() {
        PictureServer server;
        ReadingFolder folder;
        const QString address = server.Url("/slow/1/red.png");
        folder.WriteMessage(1, MessageWith({address}, 300));
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks, [] { return LoopbackAllowed(); });
        form->ShowMail(MailEntry(1));
        QScrollBar* bar = form->MessageWindow->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 200);
        bar->setValue(bar->maximum() / 2);
        const int position = bar->value();
        QVERIFY(LoaderDone(form));
        QVERIFY(IsRed(Shown(*form, address)));
        QCOMPARE(form->MessageWindow->verticalScrollBar()->value(), position);
        delete form;
    }

    // Regression: the message file was deleted before the new one was
    // written, so a full disk lost the message.
    void aFullDiskKeepsTheMessage() {
        ReadingFolder folder;
        const std::string before = MessageWith({QStringLiteral("http://a.example/red.png")});
        folder.WriteMessage(1, before);
        TempDir pictures;
        WriteFileBytes(pictures / "red.png", RedPng());
        const std::u16string picture = pictures.wide() + u"/red.png";
        {
            ScopedFileSizeLimit full(before.size());
            QVERIFY(!EmbedPictureFile(FileOf(1), "http://a.example/red.png", picture, "image/png"));
        }
        QCOMPARE(BytesOf(1), before);
        QCOMPARE(
            std::distance(std::filesystem::directory_iterator(folder.dir / "UserData" / "Incoming"),
                          std::filesystem::directory_iterator()),
            std::ptrdiff_t(1));
        QVERIFY(EmbedPictureFile(FileOf(1), "http://a.example/red.png", picture, "image/png"));
        QVERIFY(BytesOf(1) != before);
        // Embedding the same address again adds nothing.
        const std::string once = BytesOf(1);
        QVERIFY(EmbedPictureFile(FileOf(1), "http://a.example/red.png", picture, "image/png"));
        QCOMPARE(BytesOf(1), once);
    }

    // Pictures that arrive together go into the message with one rewrite; a
    // reply that decodes as no picture never reaches the disk, and what is
    // stored are the bytes that were decoded.
    void picturesArrivingTogether() {
        ReadingFolder folder;
        const std::string a = "http://a.example/red.png", b = "http://b.example/photo.png",
                          c = "http://c.example/notes.png";
        folder.WriteMessage(1, MessageWith({QString::fromStdString(a), QString::fromStdString(b),
                                            QString::fromStdString(c)}));
        TempDir temp;
        int held = 0;
        const auto place = [&held] {
            ++held;
            return std::shared_ptr<void>(&held, [](int* h) { --*h; });
        };
        TPendingPictures pending;
        pending.Arrive(FileOf(1),
                       TPendingPictures::Decode({a, u"red.png", RedPng()}, temp.wide(), place()));
        pending.Arrive(FileOf(1), TPendingPictures::Decode({b, u"photo.png", RedJpeg()},
                                                           temp.wide(), place()));
        pending.Arrive(FileOf(1), TPendingPictures::Decode({c, u"notes.png", "no picture"},
                                                           temp.wide(), place()));
        const auto shown = pending.TakeArrived();
        QCOMPARE(shown.size(), std::size_t(2));
        QCOMPARE(shown[1].Address, QString::fromStdString(b));
        QVERIFY(IsRed(shown[0].Picture));
        // Every reply is let go once taken.
        QCOMPARE(held, 0);
        std::vector<std::string> kept;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path()))
            if (entry.is_regular_file())
                kept.push_back(entry.path().filename().string());
        std::sort(kept.begin(), kept.end());
        QCOMPARE(kept, (std::vector<std::string>{"photo.png", "red.png"}));
        QVERIFY(!pending.HasArrived());
        QVERIFY(pending.Store());
        TMimeMessage reread;
        QVERIFY(reread.LoadFromFile(FileOf(1)));
        QCOMPARE(reread.Parts().size(), std::size_t(5));
        QCOMPARE(reread.Parts()[3].ContentID, "<" + a + ">");
        QCOMPARE(reread.Parts()[3].Content, RedPng());
        QCOMPARE(reread.Parts()[4].ContentID, "<" + b + ">");
        QCOMPARE(reread.Parts()[4].ContentType, std::string("image/jpeg"));
        QCOMPARE(reread.Parts()[4].Content, RedJpeg());
        // Nothing left to store: the file stays as it is.
        const std::string stored = BytesOf(1);
        QVERIFY(pending.Store());
        QCOMPARE(BytesOf(1), stored);
    }

    // A picture whose file can't be written under Temp is dropped like a
    // reply that is no picture: never shown, never stored.
    void pictureThatCantBeKept() {
        ReadingFolder folder;
        const std::string before = MessageWith({"http://a.example/red.png"});
        folder.WriteMessage(1, before);
        TempDir temp;
        WriteFileBytes(temp / "file", "a file where the folder should be");
        TPendingPictures pending;
        pending.Arrive(FileOf(1),
                       TPendingPictures::Decode({"http://a.example/red.png", u"red.png", RedPng()},
                                                temp.wide() + u"/file/Temp"));
        QVERIFY(pending.TakeArrived().empty());
        QVERIFY(!pending.HasTaken());
        QVERIFY(pending.Store());
        QCOMPARE(BytesOf(1), before);
    }

    // The main thread is told once replies wait (one call for those arrived
    // before it runs) and takes them in the order they arrived: no reply
    // goes untold.
    void decodedRepliesAreToldOf() {
        ReadingFolder folder;
        folder.WriteMessage(1, MessageWith({}));
        TempDir temp;
        const std::vector<std::pair<std::string, std::string>> arriving{
            {"red.png", RedPng()}, {"photo.png", RedJpeg()}, {"notes.png", "no picture"}};
        std::vector<TPendingPictures::TShown> shown;
        TPendingPictures* taking = nullptr;
        TPendingPictures pending([&] {
            for (auto& s : taking->TakeArrived())
                shown.push_back(std::move(s));
        });
        taking = &pending;
        for (const auto& [name, bytes] : arriving)
            pending.Arrive(FileOf(1),
                           TPendingPictures::Decode(
                               {"http://a.example/" + name, Utf8ToWide(name), bytes}, temp.wide()));
        QTRY_VERIFY(!pending.HasArrived());
        QCOMPARE(shown.size(), std::size_t(2));
        QCOMPARE(shown[0].Address, QStringLiteral("http://a.example/red.png"));
        QCOMPARE(shown[1].Address, QStringLiteral("http://a.example/photo.png"));
        QVERIFY(IsRed(shown[0].Picture) && IsRed(shown[1].Picture));
        QVERIFY(pending.HasTaken());
        QVERIFY(pending.Store());
        TMimeMessage reread;
        QVERIFY(reread.LoadFromFile(FileOf(1)));
        QCOMPARE(reread.Parts().back().ContentType, std::string("image/jpeg"));
    }

    // While paced, replies wait untold until Unpace, which says they wait,
    // or until as many wait as the pace allows; unpaced, the next one tells
    // at once.
    void pacedRepliesWaitForTheFrame() {
        ReadingFolder folder;
        folder.WriteMessage(1, MessageWith({}));
        TempDir temp;
        int told = 0;
        TPendingPictures pending([&told] { ++told; });
        const auto arrive = [&](const std::string& name) {
            pending.Arrive(FileOf(1), TPendingPictures::Decode(
                                          {"http://a.example/" + name, Utf8ToWide(name), RedPng()},
                                          temp.wide()));
        };
        QVERIFY(!pending.Unpace());
        pending.Pace(2);
        arrive("a.png");
        QTest::qWait(50);
        QCOMPARE(told, 0);
        QVERIFY(pending.Unpace());
        QCOMPARE(pending.TakeArrived().size(), std::size_t(1));

        pending.Pace(2);
        arrive("b.png");
        arrive("c.png");
        QTRY_COMPARE(told, 1);
        std::size_t taken = 0;
        QTRY_COMPARE(taken += pending.TakeArrived().size(), std::size_t(2));

        pending.Unpace();
        arrive("d.png");
        QTRY_COMPARE(told, 2);
        QCOMPARE(pending.TakeArrived().size(), std::size_t(1));
    }

    // A loader's mailbox drops what arrives once the loader is stopped or
    // the viewer's pending pictures are gone, and lets its place go.
    void mailboxDropsLateReplies_data() {
        QTest::addColumn<bool>("stopped");
        QTest::newRow("loader stopped") << true;
        QTest::newRow("viewer gone") << false;
    }
    void mailboxDropsLateReplies() {
        QFETCH(bool, stopped);
        ReadingFolder folder;
        folder.WriteMessage(1, MessageWith({}));
        TempDir temp;
        int held = 0;
        const auto place = [&held] {
            ++held;
            return std::shared_ptr<void>(&held, [](int* h) { --*h; });
        };
        auto pending = std::make_unique<TPendingPictures>([] {});
        const TPendingPictures::TMailbox mailbox = pending->Mailbox();
        std::atomic<bool> stop{stopped};
        mailbox.Sync();
        if (!stopped)
            pending.reset();
        mailbox.Arrive(FileOf(1),
                       TPendingPictures::Decode({"http://a.example/red.png", u"red.png", RedPng()},
                                                temp.wide(), place()),
                       stop);
        // The place goes once the decoding is dropped with its result.
        QTRY_COMPARE(held, 0);
        if (pending)
            QVERIFY(!pending->HasArrived());
        QTest::qWait(50);
    }

    // A message naming more web pictures than a viewer fetches: the first
    // ones are fetched, shown and stored, the rest keep their placeholders
    // and are never asked for.
    void picturesPerMessageAreCapped() {
        PictureServer server;
        ReadingFolder folder;
        const int named = int(TViewMsgForm::MaxRemoteImages) + 5;
        QStringList addresses;
        for (int i = 0; i < named; ++i)
            addresses << server.Url("/pictures/red.png?n=" + std::to_string(i));
        folder.WriteMessage(1, MessageWith(addresses));
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks, [] { return LoopbackAllowed(); });
        form->ShowMail(MailEntry(1));
        QCOMPARE(form->RemoteImages.size(), TViewMsgForm::MaxRemoteImages);
        QVERIFY(LoaderDone(form));
        QCOMPARE(server.Requests().size(), qsizetype(TViewMsgForm::MaxRemoteImages));
        for (int i = 0; i < named; ++i)
            QVERIFY2(IsRed(Shown(*form, addresses[i])) == (i < int(TViewMsgForm::MaxRemoteImages)),
                     qPrintable(addresses[i]));
        TMimeMessage reread;
        QVERIFY(reread.LoadFromFile(FileOf(1)));
        QCOMPARE(reread.Parts().size(), 3 + TViewMsgForm::MaxRemoteImages);
        delete form;
    }

    // The viewer shows a downloaded picture in the document it has, without
    // building it again, and a picture shown is stored even when the viewer
    // closes at once.
    void shownInPlaceAndStoredOnClose() {
        PictureServer server;
        ReadingFolder folder;
        const QString first = server.Url("/pictures/red.png");
        const QString slow = server.Url("/slow/20/photo.jpg");
        folder.WriteMessage(1, MessageWith({first, slow}));
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks, [] { return LoopbackAllowed(); });
        form->ShowMail(MailEntry(1));
        const QTextDocument* document = form->MessageWindow->document();
        QTRY_VERIFY_WITH_TIMEOUT(IsRed(Shown(*form, first)), 20000);
        QCOMPARE(form->MessageWindow->document(), document);
        QVERIFY(form->LoadingImages);
        form->close();
        QTRY_VERIFY(form.isNull());
        QVERIFY(QTest::qWaitFor([] { return TLoadImgsThread::LiveLoaders() == 0; }, 15000));
        TMimeMessage reread;
        QVERIFY(reread.LoadFromFile(FileOf(1)));
        QCOMPARE(reread.Parts().size(), std::size_t(4));
        QCOMPARE(reread.Parts()[3].ContentID, "<" + first.toStdString() + ">");
    }

    // A viewer that goes away while its loader works is never touched again,
    // and its message changes no further: it keeps what was in when it went
    // and nothing else. With the first picture in and waiting for the
    // viewer, the loader is already fetching the next one; the picture in
    // is kept.
    void viewerGoneMidDownload_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("waitForReply"); // the picture is in, waiting for the viewer
        QTest::addColumn<bool>("deleted");      // deleted rather than closed
        QTest::newRow("closed while downloading") << "/slow/20/red.png" << false << false;
        QTest::newRow("deleted while downloading") << "/slow/20/red.png" << false << true;
        QTest::newRow("closed with the picture waiting") << "/pictures/red.png" << true << false;
    }
    void viewerGoneMidDownload() {
        QFETCH(QString, path);
        QFETCH(bool, waitForReply);
        QFETCH(bool, deleted);
        PictureServer server;
        ReadingFolder folder;
        const QString address = server.Url(path.toStdString());
        const std::string before = MessageWith(
            {address, server.Url("/slow/20/photo.jpg"), server.Url("/pictures/photo.png")});
        folder.WriteMessage(1, before);
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks, [] { return LoopbackAllowed(); });
        form->ShowMail(MailEntry(1));
        QVERIFY(form->LoadingImages);
        QVERIFY(QTest::qWaitFor([&] { return server.Requests().contains(path); }, 20000));
        if (waitForReply) { // without events: the viewer can't take the picture yet
            QVERIFY(WaitWithoutEvents(
                [&] { return server.Requests().contains(QStringLiteral("/slow/20/photo.jpg")); }));
        }
        if (deleted)
            delete form;
        else
            form->close();
        const std::string atTheEnd = BytesOf(1);
        // A stopped loader ends without the main thread's help, as at exit
        // when no event loop runs any more.
        QVERIFY(TLoadImgsThread::WaitForStoppedLoaders(std::chrono::seconds(10)));
        QTRY_VERIFY(form.isNull());
        QVERIFY(QTest::qWaitFor([] { return TLoadImgsThread::LiveLoaders() == 0; }, 15000));
        QTest::qWait(100);
        QCOMPARE(BytesOf(1), atTheEnd);
        TMimeMessage reread;
        QVERIFY(reread.LoadFromFile(FileOf(1)));
        QCOMPARE(reread.Parts().size(), std::size_t(waitForReply ? 4 : 2));
        if (waitForReply)
            QCOMPARE(reread.Parts()[3].ContentID, "<" + address.toStdString() + ">");
        else
            QCOMPARE(atTheEnd, before);
        QVERIFY(!server.Requests().contains(QStringLiteral("/pictures/photo.png")));
    }

    // The loader goes on fetching while the viewer is busy, up to
    // MaxRepliesInFlight replies not taken yet and one more it waits with.
    // When the viewer then goes, or stops loading (a reload), the replies
    // already in are kept in the message file (and shown by a viewer that
    // stays), the one the loader waited with is dropped, and the loader
    // fetches nothing more.
    void repliesQueuedWhenLoadingEnds_data() {
        QTest::addColumn<QString>("end");
        QTest::newRow("viewer closed") << "close";
        QTest::newRow("viewer deleted") << "delete";
        QTest::newRow("loading stopped") << "stop";
    }
    void repliesQueuedWhenLoadingEnds() {
        QFETCH(QString, end);
        PictureServer server;
        ReadingFolder folder;
        const int named = TLoadImgsThread::MaxRepliesInFlight + 3;
        QStringList addresses;
        for (int i = 0; i < named; ++i)
            addresses << server.Url("/pictures/red.png?n=" + std::to_string(i));
        const std::string before = MessageWith(addresses);
        folder.WriteMessage(1, before);
        RecordingTasks tasks;
        QPointer<TViewMsgForm> form = OpenViewer(tasks, [] { return LoopbackAllowed(); });
        form->ShowMail(MailEntry(1));
        QVERIFY(form->LoadingImages);
        // The main thread takes no event meanwhile, so it takes no reply.
        const qsizetype fetched = TLoadImgsThread::MaxRepliesInFlight + 1;
        QVERIFY(WaitWithoutEvents([&] { return server.Requests().size() >= fetched; }));
        QThread::msleep(300);
        QCOMPARE(server.Requests().size(), fetched);
        QVERIFY(form->PicturesToShow());
        if (end == "close") {
            form->close();
        } else if (end == "delete") {
            delete form;
        } else {
            form->StopImageLoading();
            QVERIFY(!form->LoadingImages);
            QVERIFY(!form->ImageLoader);
        }
        QVERIFY(TLoadImgsThread::WaitForStoppedLoaders(std::chrono::seconds(10)));
        QVERIFY(QTest::qWaitFor([] { return TLoadImgsThread::LiveLoaders() == 0; }, 15000));
        const std::string atTheEnd = BytesOf(1);
        QTest::qWait(100); // for anything that would still come
        const int kept = TLoadImgsThread::MaxRepliesInFlight;
        if (end == "stop") {
            QVERIFY(!form.isNull());
            for (int i = 0; i < named; ++i)
                QVERIFY2(IsRed(Shown(*form, addresses[i])) == (i < kept), qPrintable(addresses[i]));
            QVERIFY(!form->PicturesPending());
            QVERIFY(!form->LoadingImages);
            delete form;
        }
        QTRY_VERIFY(form.isNull());
        QCOMPARE(server.Requests().size(), fetched);
        QCOMPARE(BytesOf(1), atTheEnd);
        TMimeMessage reread;
        QVERIFY(reread.LoadFromFile(FileOf(1)));
        QCOMPARE(reread.Parts().size(), std::size_t(3 + kept));
        for (int i = 0; i < kept; ++i)
            QCOMPARE(reread.Parts()[std::size_t(3 + i)].ContentID,
                     "<" + addresses[i].toStdString() + ">");
    }
};

QTEST_MAIN(ImageLoaderTest)
#include "ImageLoaderTest.moc"
