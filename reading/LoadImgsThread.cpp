#include "reading/LoadImgsThread.h"

#include "net/NetworkAddress.h"
#include "online/CheckRSS.h"
#include "reading/ImageEmbedding.h"
#include "reading/ViewMsgForm.h"

#include <QMetaObject>
#include <algorithm>
#include <optional>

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
                                 THttpOptions options, TTarget target)
    : Viewer(viewer), Addresses(std::move(addresses)), Http(std::move(options)),
      target_(std::move(target)), viewerAlive_(viewer),
      inFlight_(std::make_shared<QSemaphore>(MaxRepliesInFlight)) {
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
                                        THttpOptions options, TTarget target) {
    auto* loader =
        new TLoadImgsThread(viewer, std::move(addresses), std::move(options), std::move(target));
    connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    ++runningLoaders;
    loader->start();
    return loader;
}

void TLoadImgsThread::Stop() {
    stopped_ = true;
    // No reply arrives at the viewer from here on.
    target_.Mailbox.Sync();
    Http.Cancel();
    inFlight_->release();
    Viewer->LoadingImages = false;
    Viewer->ImageLoader = nullptr;
}

void TLoadImgsThread::OnViewer(std::function<void()> call) {
    // The loader object lives on the main thread and is deleted only after
    // its run, by an event queued behind every such call, so it is the
    // calls' context. The viewer may be gone by the time a call runs, which
    // Stop (always before the viewer goes) tells it.
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            if (!stopped_ && viewerAlive_)
                call();
        },
        Qt::QueuedConnection);
}

std::shared_ptr<void> TLoadImgsThread::PlaceInFlight() {
    inFlight_->acquire();
    if (stopped_)
        return {};
    return std::shared_ptr<void>(inFlight_.get(),
                                 [places = inFlight_](void*) { places->release(); });
}

void TLoadImgsThread::run() {
    // The reply fetched last, decoded while the server works on the next
    // request (or once no request follows): on a near server that is when
    // this thread would only wait, and no other thread need be woken for it.
    std::optional<TPendingPictures::TReply> fetched;
    std::shared_ptr<void> fetchedPlace;
    const auto decodeFetched = [&] {
        if (fetched && !stopped_)
            target_.Mailbox.Arrive(target_.MessageFile,
                                   TPendingPictures::Decode(std::move(*fetched), target_.TempRoot,
                                                            std::move(fetchedPlace)),
                                   stopped_);
        fetched.reset();
        fetchedPlace.reset();
    };
    for (const std::string& address : Addresses) {
        if (stopped_)
            break;
        // An address without a name after its last "/" gives no file: not
        // even asked for.
        std::u16string name = DownloadedPictureName(address);
        if (name.empty())
            continue;
        THttpResult reply = Http.Get(address, THttpConditions(), decodeFetched);
        if (stopped_)
            break;
        if (!reply.Ok())
            continue;
        if (!MayBePicture(name, reply.body))
            continue;
        std::shared_ptr<void> place = PlaceInFlight();
        if (!place)
            break;
        fetched = TPendingPictures::TReply{address, std::move(name), std::move(reply.body)};
        fetchedPlace = std::move(place);
    }
    decodeFetched();
    if (!stopped_)
        OnViewer([this] { Viewer->ImagesLoaded(); });
    --runningLoaders;
}
