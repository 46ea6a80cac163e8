#include "online/RecordBatch.h"

#include "online/IncomingStore.h"

#include <algorithm>
#include <utility>

TRecordBatch::TRecordBatch(std::u16string userDataDir, std::u16string uidFileName,
                           TUidFile& uidFile, std::size_t limit)
    : userDataDir_(std::move(userDataDir)), uidFileName_(std::move(uidFileName)), uidFile_(uidFile),
      limit_(limit == 0 ? 1 : limit) {}

void TRecordBatch::Add(TMailMsg record, std::u16string uidLine) {
    Hold(std::move(record), std::move(uidLine), std::optional<std::string>());
}

void TRecordBatch::Add(TMailMsg record, std::u16string uidLine, std::string messageFile) {
    Hold(std::move(record), std::move(uidLine), std::optional<std::string>(std::move(messageFile)));
}

void TRecordBatch::Hold(TMailMsg record, std::u16string uidLine,
                        std::optional<std::string> messageFile) {
    records_.push_back(std::move(record));
    files_.push_back(std::move(messageFile));
    if (!uidLine.empty())
        lines_.push_back(std::move(uidLine));
    if (records_.size() >= limit_)
        Flush();
}

void TRecordBatch::Flush() {
    // Taken out first: after a failure nothing of it is tried again.
    std::vector<TMailMsg> records = std::move(records_);
    std::vector<std::u16string> lines = std::move(lines_);
    std::vector<std::optional<std::string>> files = std::move(files_);
    records_.clear();
    lines_.clear();
    files_.clear();
    if (records.empty())
        return;
    ForceIncomingDir(userDataDir_);
    const auto writeFiles = [&](int32_t first) {
        WriteNewMessageFiles(userDataDir_, first, files);
    };
    const bool withFiles =
        std::any_of(files.begin(), files.end(), [](const auto& f) { return f.has_value(); });
    // The files go under the numbers the records are about to get, before
    // the index names them; a crash before the index write leaves only files
    // that the next records replace.
    const int32_t expected = withFiles ? LastRecordNumber(userDataDir_) + 1 : 0;
    if (withFiles)
        writeFiles(expected);
    const int32_t first = AppendRecords(userDataDir_, records);
    // Only the worker writes the store, so the numbers can't have moved;
    // were they to, no record would be left with another's file.
    if (withFiles && first != expected)
        writeFiles(first);
    if (lines.empty())
        return;
    if (!uidFile_.IsOpen())
        uidFile_.Open(uidFileName_);
    uidFile_.AppendLines(lines);
}
