#include "reading/PendingPictures.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// The reply's file and the private folder the loader made for it.
void RemoveReplyFile(const std::u16string& file) {
    const std::filesystem::path path(WideToUtf8(file));
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(path.parent_path(), ignored); // only when empty
}

} // namespace

TPendingPictures::TPendingPictures(std::function<void()> decoded)
    : decoded_(std::move(decoded)), notifier_(std::make_unique<QObject>()) {}

// Decodings still running end on their own; their results go nowhere, as
// the watchers go with this object.
TPendingPictures::~TPendingPictures() = default;

void TPendingPictures::Arrive(const std::u16string& messageFile, TDownloadedPicture picture,
                              std::string content) {
    TArrived a{messageFile, std::move(picture), {}, {}};
    // The job owns its bytes and name: it may outlive the viewer.
    a.Decoding = QtConcurrent::run(
        // Pool thread.
        [name = ExtractFileNameW(a.Picture.File), content = std::move(content)] {
            return CheckDownloadedPicture(name, content);
        });
    if (decoded_) {
        a.Watcher = std::make_unique<QFutureWatcher<TCheckedPicture>>();
        // Queued: `decoded_` takes pictures and so deletes their watchers,
        // which must not happen while one of them is still signalling.
        QObject::connect(
            a.Watcher.get(), &QFutureWatcher<TCheckedPicture>::finished, notifier_.get(),
            [this] { decoded_(); }, Qt::QueuedConnection);
        a.Watcher->setFuture(a.Decoding);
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
        if (!wait && !a.Decoding.isFinished())
            break;
        TCheckedPicture checked = a.Decoding.result();
        if (checked.ContentType.empty()) {
            RemoveReplyFile(a.Picture.File);
        } else {
            if (!toStore_.empty() && a.MessageFile != messageFile_)
                Store();
            messageFile_ = a.MessageFile;
            a.Picture.ContentType = std::move(checked.ContentType);
            shown.push_back(
                {QString::fromStdString(a.Picture.Address), std::move(checked.Picture)});
            toStore_.push_back(std::move(a.Picture));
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
