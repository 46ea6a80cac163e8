#include "reading/LoadImgsThread.h"

#include "net/NetworkAddress.h"
#include "online/CheckRSS.h"
#include "reading/AttachmentFiles.h"
#include "reading/ImageEmbedding.h"
#include "reading/ViewMsgForm.h"

#include <QMetaObject>
#include <algorithm>

namespace {

std::atomic<int> liveLoaders{0};
std::atomic<int> runningLoaders{0};

} // namespace

THttpOptions PictureHttpOptions(const TConnectionSettings& connection) {
    THttpOptions options = FeedHttpOptions(connection);
    options.maxRedirects = TLoadImgsThread::MaxRedirects;
    options.maxBodyBytes = TLoadImgsThread::MaxPictureBytes;
    options.totalTimeout = std::min(options.totalTimeout, TLoadImgsThread::MaxPictureTime);
    options.isForbiddenAddress = IsLocalOrMulticastAddress;
    return options;
}

TLoadImgsThread::TLoadImgsThread(TViewMsgForm* viewer, std::vector<std::string> addresses,
                                 THttpOptions options, std::u16string tempRoot)
    : Viewer(viewer), Addresses(std::move(addresses)), Http(std::move(options)),
      tempRoot_(std::move(tempRoot)) {
    ++liveLoaders;
}

TLoadImgsThread::~TLoadImgsThread() {
    --liveLoaders;
}

int TLoadImgsThread::LiveLoaders() {
    return liveLoaders.load();
}

bool TLoadImgsThread::WaitForStoppedLoaders(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (runningLoaders.load() > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(10);
    }
    return true;
}

TLoadImgsThread* TLoadImgsThread::Start(TViewMsgForm* viewer, std::vector<std::string> addresses,
                                        THttpOptions options, std::u16string tempRoot) {
    auto* loader =
        new TLoadImgsThread(viewer, std::move(addresses), std::move(options), std::move(tempRoot));
    connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    ++runningLoaders;
    loader->start();
    return loader;
}

void TLoadImgsThread::Stop() {
    stopped_ = true;
    Http.Cancel();
    handedOver_.release();
    Viewer->LoadingImages = false;
    Viewer->ImageLoader = nullptr;
}

void TLoadImgsThread::OnViewer(const std::function<void()>& call) {
    // The loader object lives on the main thread and outlives this run's
    // use of it, so it is the call's context. The viewer may be gone by the
    // time the call runs, which Stop (always before the viewer goes) tells
    // it; `call` is only used while this thread still waits.
    QMetaObject::invokeMethod(
        this,
        [this, &call] {
            if (!stopped_)
                call();
            handedOver_.release();
        },
        Qt::QueuedConnection);
    handedOver_.acquire();
}

void TLoadImgsThread::run() {
    for (const std::string& address : Addresses) {
        if (stopped_)
            break;
        // An address without a name after its last "/" gives no file: not
        // even asked for.
        const std::u16string name = DownloadedPictureName(address);
        if (name.empty())
            continue;
        THttpResult reply = Http.Get(address);
        if (stopped_)
            break;
        if (!reply.Ok())
            continue;
        if (!MayBePicture(name, reply.body))
            continue;
        const std::u16string file = WriteAttachmentForOpening(reply.body, name, tempRoot_);
        if (file.empty())
            continue;
        CurrentAddress = address;
        CurrentFile = file;
        CurrentContent = std::move(reply.body);
        OnViewer([this] {
            Viewer->EmbedDownloadedImage(CurrentAddress, CurrentFile, std::move(CurrentContent));
        });
    }
    if (!stopped_)
        OnViewer([this] { Viewer->ImagesLoaded(); });
    --runningLoaders;
}
