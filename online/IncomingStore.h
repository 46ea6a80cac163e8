#pragma once
// The incoming store under UserDataDir + "/Incoming": the index Headers.dat
// (one section per record, "Main"/"LastID" the highest number handed out) and
// the message files n + ".msg". It lives for one run and one opening of the
// message list; the worker writes it, the message list reads it.

#include "online/MailMsg.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

std::u16string IncomingDir(const std::u16string& userDataDir);
std::u16string HeadersFileName(const std::u16string& userDataDir);
std::u16string MessageFileName(const std::u16string& userDataDir, int32_t number);

// Worker thread. Creates the incoming folder with any missing parents (owner-only access).
// Throws std::runtime_error "Unable to write to <folder>" when it can't.
void ForceIncomingDir(const std::u16string& userDataDir);

// Worker thread. Appends the record as section LastID + 1 and then raises
// "LastID": a reader that visits 1 to LastID never meets half a record.
// An IMAP record also gets "Mailbox" after the other keys.
// Returns the record's number. Write failures throw (the INI file's exception).
int32_t AppendRecord(const std::u16string& userDataDir, const TMailMsg& record);

// Worker thread. The records as sections LastID + 1 onwards, all of them in
// one write of the file, then "LastID" raised once to the last of them. The
// file ends up byte for byte as after AppendRecord of each in turn. A failed
// write throws and leaves "LastID" where it was, so none of the batch counts
// as stored. Returns the first record's number (0 for no records).
int32_t AppendRecords(const std::u16string& userDataDir, const std::vector<TMailMsg>& records);

// Any thread. "Main"/"LastID" of Headers.dat: the number of the last whole
// record; 0 when there is no store.
int32_t LastRecordNumber(const std::u16string& userDataDir);

// Worker thread. Creates or replaces the message file of record `number` with
// the bytes, through a temporary file renamed over it: a reader sees the old
// file or the whole new one, never a part. Throws "Unable to write to <file>".
void WriteMessageFile(const std::u16string& userDataDir, int32_t number, const std::string& bytes);

// Worker thread. Writes the message file of a record the index does not
// name yet (number above "LastID"): in place, as no reader opens it before
// its record is stored, replacing what an interrupted earlier write may have
// left there. Only a regular file is written (never through a link, never
// waiting on a FIFO). Throws "Unable to write to <file>".
void WriteNewMessageFile(const std::u16string& userDataDir, int32_t number,
                         const std::string& bytes);

// Worker thread. WriteNewMessageFile of each file present, numbered from
// `first` in order (an empty entry has no file but takes its number), with
// the folder opened once for all of them. Stops at the first failure.
void WriteNewMessageFiles(const std::u16string& userDataDir, int32_t first,
                          const std::vector<std::optional<std::string>>& files);

// Main thread. Deletes every file (not sub-folders) of the incoming folder,
// read-only ones included; a missing folder is fine.
void ClearIncoming(const std::u16string& userDataDir);
