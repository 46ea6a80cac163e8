#include "reading/PendingPictures.h"

#include "reading/AttachmentFiles.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

namespace {

// Any thread. The workers that decode downloaded pictures: one core fewer
// than the machine has, so that decoding never takes every core from the
// loaders and the viewers' thread, which show the pictures in arrival order
// anyway. The decodings still queued or running when the application goes
// are waited for while it still stands.
QThreadPool* DecodingPool() {
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        qAddPostRoutine([] { DecodingPool()->waitForDone(); });
        return p;
    }();
    return pool;
}

} // namespace

TPendingPictures::TPendingPictures(std::function<void()> decoded)
    : decoded_(std::move(decoded)), notifier_(std::make_unique<QObject>()),
      signal_(std::make_shared<TDecodedSignal>()) {
    signal_->Notifier = notifier_.get();
}

// Decodings still running end on their own; their results go nowhere: no
// call reaches the notifier once it is unhooked, and calls already queued go
// with it.
TPendingPictures::~TPendingPictures() {
    std::lock_guard lock(signal_->Mutex);
    signal_->Notifier = nullptr;
}

TPendingPictures::TDecoding TPendingPictures::Decode(TReply reply, const std::u16string& tempRoot,
                                                     std::shared_ptr<void> held) {
    TDecoding d{std::move(reply.Address), {}, held};
    // The job owns everything it uses: it may outlive the viewer.
    d.Result = QtConcurrent::run(DecodingPool(),
                                 // Pool thread.
                                 [name = std::move(reply.Name), content = std::move(reply.Content),
                                  tempRoot, held = std::move(held)]() mutable {
                                     TKept kept{CheckDownloadedPicture(name, content), {}};
                                     if (!kept.Checked.ContentType.empty()) {
                                         kept.File =
                                             WriteAttachmentForOpening(content, name, tempRoot);
                                         if (kept.File.empty())
                                             kept.Checked = {};
                                     }
                                     content = {};
                                     held.reset();
                                     return kept;
                                 });
    return d;
}

void TPendingPictures::Arrive(const std::u16string& messageFile, TDecoding decoding) {
    if (decoded_) {
        // One wake-up of the main thread per picture: run on the worker as
        // it ends (or here when it has), and always queued, so `decoded_`
        // finds the reply among those that arrived.
        (void)decoding.Result.then([signal = signal_, this](const QFuture<TKept>&) {
            std::lock_guard lock(signal->Mutex);
            if (signal->Notifier)
                QMetaObject::invokeMethod(
                    signal->Notifier, [this] { decoded_(); }, Qt::QueuedConnection);
        });
    }
    arrived_.push_back({messageFile, std::move(decoding)});
}

std::vector<TPendingPictures::TShown> TPendingPictures::TakeDecoded() {
    return Take(false);
}

std::vector<TPendingPictures::TShown> TPendingPictures::TakeArrived() {
    return Take(true);
}

std::vector<TPendingPictures::TShown> TPendingPictures::Take(bool wait) {
    std::vector<TShown> shown;
    while (!arrived_.empty()) {
        TArrived& a = arrived_.front();
        if (!wait && !a.Decoding.Result.isFinished())
            break;
        TKept kept = a.Decoding.Result.result();
        if (!kept.File.empty()) {
            if (!toStore_.empty() && a.MessageFile != messageFile_)
                Store();
            messageFile_ = a.MessageFile;
            shown.push_back(
                {QString::fromStdString(a.Decoding.Address), std::move(kept.Checked.Picture)});
            toStore_.push_back({std::move(a.Decoding.Address), std::move(kept.File),
                                std::move(kept.Checked.ContentType)});
        }
        arrived_.pop_front();
    }
    return shown;
}

bool TPendingPictures::Store() {
    if (toStore_.empty())
        return true;
    const bool stored = EmbedPictureFiles(messageFile_, toStore_);
    toStore_.clear();
    return stored;
}
