#include "online/RecordBatch.h"

#include "online/IncomingStore.h"

#include <utility>

TRecordBatch::TRecordBatch(std::u16string userDataDir, std::u16string uidFileName,
                           TUidFile& uidFile, std::size_t limit)
    : userDataDir_(std::move(userDataDir)), uidFileName_(std::move(uidFileName)), uidFile_(uidFile),
      limit_(limit == 0 ? 1 : limit) {}

void TRecordBatch::Add(TMailMsg record, std::u16string uidLine) {
    records_.push_back(std::move(record));
    if (!uidLine.empty())
        lines_.push_back(std::move(uidLine));
    if (records_.size() >= limit_)
        Flush();
}

void TRecordBatch::Flush() {
    // Taken out first: after a failure nothing of it is tried again.
    std::vector<TMailMsg> records = std::move(records_);
    std::vector<std::u16string> lines = std::move(lines_);
    records_.clear();
    lines_.clear();
    if (records.empty())
        return;
    ForceIncomingDir(userDataDir_);
    AppendRecords(userDataDir_, records);
    if (lines.empty())
        return;
    if (!uidFile_.IsOpen())
        uidFile_.Open(uidFileName_);
    uidFile_.AppendLines(lines);
}
