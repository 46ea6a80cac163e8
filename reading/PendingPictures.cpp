/*
 * Decode runs on a loader thread; the mailbox's Arrive, or this object's own, appends the result
 * to the shared deque under the mutex and queues at most one call to `arrived_`. The main thread
 * drains the deque with TakeArrived, collecting pictures for one message file at a time, and Store
 * embeds them. Setting Owner to null in the destructor is what makes later arrivals vanish.
 */
#include "reading/PendingPictures.h"

#include "reading/AttachmentFiles.h"

#include <utility>

TPendingPictures::TPendingPictures(std::function<void()> arrived)
    : arrived_(std::move(arrived)), notifier_(std::make_unique<QObject>()),
      shared_(std::make_shared<TShared>()) {
    // Mailboxes hold only `shared_`, so they can outlive this object; Owner is how they reach it.
    shared_->Owner = this;
}

// No call reaches the notifier once it is unhooked, calls already queued go
// with it, and what a loader still drops into the mailbox is dropped.
TPendingPictures::~TPendingPictures() {
    // Declared before the lock, so the decodings swapped out are destroyed after the mutex is
    // released, letting go of their Held pointers outside the lock.
    std::deque<TArrived> dropped;
    std::lock_guard lock(shared_->Mutex);
    shared_->Owner = nullptr;
    dropped.swap(shared_->Arrived);
}

TPendingPictures::TDecoding TPendingPictures::Decode(TReply reply, const std::u16string& tempRoot,
                                                     std::shared_ptr<void> held) {
    TKept kept{CheckDownloadedPicture(reply.Name, reply.Content), {}};
    // An empty content type means the reply is not a picture. A write failure clears Checked too,
    // so TakeArrived skips every reply whose File is empty.
    if (!kept.Checked.ContentType.empty()) {
        kept.File = WriteAttachmentForOpening(reply.Content, reply.Name, tempRoot);
        if (kept.File.empty())
            kept.Checked = {};
    }
    return {std::move(reply.Address), std::move(kept), std::move(held)};
}

void TPendingPictures::TShared::Arrive(const std::shared_ptr<TShared>& self,
                                       const std::u16string& messageFile, TDecoding decoding,
                                       const std::atomic<bool>* stopped) {
    std::lock_guard lock(self->Mutex);
    // Checked under the same mutex Sync takes, which is what makes the stopped-then-Sync guarantee
    // hold.
    if ((stopped && stopped->load()) || !self->Owner)
        return;
    self->Arrived.push_back({messageFile, std::move(decoding)});
    // Without a callback nothing is queued; the caller polls with HasArrived.
    if (self->Owner->arrived_)
        self->ArrivedLocked(self);
}

void TPendingPictures::TShared::ArrivedLocked(const std::shared_ptr<TShared>& self) {
    // With Pace(4), the first three arrivals queue no call and the fourth queues one.
    if (!Owner || CallQueued || (Paced && Arrived.size() < PacedUpTo))
        return;
    CallQueued = true;
    // Always queued, so `arrived_` finds the reply among those that arrived.
    QMetaObject::invokeMethod(
        Owner->notifier_.get(),
        [self] {
            TPendingPictures* owner = nullptr;
            {
                std::lock_guard lock(self->Mutex);
                // Reset before `arrived_` runs, so a reply arriving during the callback queues a
                // fresh call.
                self->CallQueued = false;
                owner = self->Owner;
            }
            // The notifier, the context of this call, goes with the owner.
            if (owner)
                owner->arrived_();
        },
        Qt::QueuedConnection);
}

void TPendingPictures::TMailbox::Arrive(const std::u16string& messageFile, TDecoding decoding,
                                        const std::atomic<bool>& stopped) const {
    TShared::Arrive(shared_, messageFile, std::move(decoding), &stopped);
}

void TPendingPictures::TMailbox::Sync() const {
    // Taking and releasing the lock waits out any Arrive holding it.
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
    return !shared_->Arrived.empty();
}

std::vector<TPendingPictures::TShown> TPendingPictures::TakeArrived() {
    std::deque<TArrived> arrived;
    {
        std::lock_guard lock(shared_->Mutex);
        // The deque is taken under the lock and worked through outside it, so loaders are not
        // blocked while the pictures are handled.
        arrived.swap(shared_->Arrived);
    }
    std::vector<TShown> shown;
    for (TArrived& a : arrived) {
        TKept& kept = a.Decoding.Kept;
        if (kept.File.empty())
            continue;
        // `toStore_` belongs to one message file, so a batch for the previous file is stored
        // before a reply for another one joins.
        if (!toStore_.empty() && a.MessageFile != messageFile_)
            Store();
        messageFile_ = a.MessageFile;
        shown.push_back(
            {QString::fromStdString(a.Decoding.Address), std::move(kept.Checked.Picture)});
        toStore_.push_back({std::move(a.Decoding.Address), std::move(kept.File),
                            std::move(kept.Checked.ContentType)});
    }
    return shown;
}

bool TPendingPictures::Store() {
    if (toStore_.empty())
        return true;
    const bool stored = EmbedPictureFiles(messageFile_, toStore_);
    // Cleared whether or not embedding succeeded: failed pictures are dropped, not retried.
    toStore_.clear();
    return stored;
}
