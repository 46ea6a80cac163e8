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
      shared_(std::make_shared<TShared>()) {
    shared_->Owner = this;
}

// Decodings still running end on their own; their results go nowhere: no
// call reaches the notifier once it is unhooked, calls already queued go
// with it, and what a loader still drops into the mailbox is dropped.
TPendingPictures::~TPendingPictures() {
    std::deque<TArrived> dropped;
    std::lock_guard lock(shared_->Mutex);
    shared_->Owner = nullptr;
    dropped.swap(shared_->Arrived);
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

void TPendingPictures::TShared::Arrive(const std::shared_ptr<TShared>& self,
                                       const std::u16string& messageFile, TDecoding decoding,
                                       const std::atomic<bool>* stopped) {
    QFuture<TKept> watched;
    {
        std::lock_guard lock(self->Mutex);
        if ((stopped && stopped->load()) || !self->Owner)
            return;
        if (self->Owner->decoded_)
            watched = decoding.Result;
        self->Arrived.push_back({messageFile, std::move(decoding)});
    }
    // Run on the worker as the decoding ends, or here at once when it has:
    // never under the lock, which it takes.
    if (watched.isValid())
        (void)watched.then([self](const QFuture<TKept>&) {
            std::lock_guard lock(self->Mutex);
            self->DecodedLocked(self);
        });
}

void TPendingPictures::TShared::DecodedLocked(const std::shared_ptr<TShared>& self) {
    if (!Owner || CallQueued || (Paced && Arrived.size() < PacedUpTo))
        return;
    CallQueued = true;
    // Always queued, so `decoded_` finds the reply among those that arrived.
    QMetaObject::invokeMethod(
        Owner->notifier_.get(),
        [self] {
            TPendingPictures* owner = nullptr;
            {
                std::lock_guard lock(self->Mutex);
                self->CallQueued = false;
                owner = self->Owner;
            }
            // The notifier, the context of this call, goes with the owner.
            if (owner)
                owner->decoded_();
        },
        Qt::QueuedConnection);
}

void TPendingPictures::TMailbox::Arrive(const std::u16string& messageFile, TDecoding decoding,
                                        const std::atomic<bool>& stopped) const {
    TShared::Arrive(shared_, messageFile, std::move(decoding), &stopped);
}

void TPendingPictures::TMailbox::Sync() const {
    std::lock_guard lock(shared_->Mutex);
}

void TPendingPictures::Arrive(const std::u16string& messageFile, TDecoding decoding) {
    TShared::Arrive(shared_, messageFile, std::move(decoding), nullptr);
}

bool TPendingPictures::HasArrived() const {
    std::lock_guard lock(shared_->Mutex);
    return !shared_->Arrived.empty();
}

void TPendingPictures::Pace(std::size_t upTo) {
    std::lock_guard lock(shared_->Mutex);
    shared_->Paced = true;
    shared_->PacedUpTo = upTo;
}

bool TPendingPictures::Unpace() {
    std::lock_guard lock(shared_->Mutex);
    shared_->Paced = false;
    return !shared_->Arrived.empty() && shared_->Arrived.front().Decoding.Result.isFinished();
}

std::vector<TPendingPictures::TShown> TPendingPictures::TakeDecoded() {
    return Take(false);
}

std::vector<TPendingPictures::TShown> TPendingPictures::TakeArrived() {
    return Take(true);
}

std::vector<TPendingPictures::TShown> TPendingPictures::Take(bool wait) {
    std::vector<TShown> shown;
    for (;;) {
        // Only this thread takes replies out, so the one taken stays first;
        // its decoding is waited for outside the lock, which its end takes.
        std::unique_lock lock(shared_->Mutex);
        if (shared_->Arrived.empty())
            break;
        if (!wait && !shared_->Arrived.front().Decoding.Result.isFinished())
            break;
        TArrived a = std::move(shared_->Arrived.front());
        shared_->Arrived.pop_front();
        lock.unlock();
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
