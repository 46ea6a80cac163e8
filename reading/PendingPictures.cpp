#include "reading/PendingPictures.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"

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

void TPendingPictures::Arrive(const std::u16string& messageFile, TDownloadedPicture picture,
                              std::string content) {
    arrived_.push_back({messageFile, std::move(picture), std::move(content)});
}

std::vector<TPendingPictures::TShown> TPendingPictures::TakeArrived() {
    std::vector<TShown> shown;
    for (TArrived& a : arrived_) {
        TCheckedPicture checked =
            CheckDownloadedPicture(ExtractFileNameW(a.Picture.File), a.Content);
        if (checked.ContentType.empty()) {
            RemoveReplyFile(a.Picture.File);
            continue;
        }
        if (!toStore_.empty() && a.MessageFile != messageFile_)
            Store();
        messageFile_ = a.MessageFile;
        a.Picture.ContentType = std::move(checked.ContentType);
        shown.push_back({QString::fromStdString(a.Picture.Address), std::move(checked.Picture)});
        toStore_.push_back(std::move(a.Picture));
    }
    arrived_.clear();
    return shown;
}

bool TPendingPictures::Store() {
    if (toStore_.empty())
        return true;
    const bool stored = EmbedPictureFiles(messageFile_, toStore_);
    toStore_.clear();
    return stored;
}
