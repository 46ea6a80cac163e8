#include "reading/PendingPictures.h"

#include "reading/AttachmentFiles.h"

#include <QCoreApplication>
#include <QFutureWatcher>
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
    : decoded_(std::move(decoded)), notifier_(std::make_unique<QObject>()) {}

// Decodings still running end on their own; their results go nowhere, as
// the watchers go with this object.
TPendingPictures::~TPendingPictures() = default;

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
    TArrived a{messageFile, std::move(decoding), {}};
    if (decoded_) {
        a.Watcher = std::make_unique<QFutureWatcher<TKept>>();
        // Queued: `decoded_` takes pictures and so deletes their watchers,
        // which must not happen while one of them is still signalling.
        QObject::connect(
            a.Watcher.get(), &QFutureWatcher<TKept>::finished, notifier_.get(),
            [this] { decoded_(); }, Qt::QueuedConnection);
        a.Watcher->setFuture(a.Decoding.Result);
    }
    arrived_.push_back(std::move(a));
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
