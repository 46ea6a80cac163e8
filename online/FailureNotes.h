#pragma once
// The one table from a failure's kind to the numbered note the user sees and
// to the words of its reason in the language file (section "Reasons"). The
// note depends on the work that failed: a mail server that can't be reached
// is note 5, a feed's server note 3, the server of a reply note 16.

#include "core/Failure.h"

#include <cstdint>
#include <string>

// The work a failure ended.
enum class TFailedWork : uint8_t {
    Mail, // a check, fetch or deletion of a mail account
    Feed, // the check of a feed
    Send, // sending a reply
};

// The note of local files that could not be written (a full disk, a file
// where a folder belongs): none of the connection notes fits them.
constexpr int32_t kStorageNote = 28;

// Any thread. The note number for a failure of `kind` in `work`.
int32_t FailureNote(TFailureKind kind, TFailedWork work);
// Any thread. The key of the reason's words in section "Reasons".
const char16_t* ReasonKey(TFailureKind kind);
// Any thread (reads LanguageFile). The reason in plain words: the text of its
// key with "%1" replaced by the failure's subject and "%2" by its number.
std::u16string ReasonText(const TFailure& failure);
