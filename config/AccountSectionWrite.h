#pragma once
// Saving an edited account: its section of settings.ini rewritten, its value
// in "Accounts" updated in place (so its position in the table stays), and
// for a mail account its signature file. Main thread only.
//
// The new section is put together in memory and the file replaced whole in
// one step, so a failed write leaves settings.ini exactly as it was: never an
// erased or half-written account. The signature file is written after it
// (unless the input keeps it, see TMailAccountInput::SignatureKept).
// Either failure throws EIniFileWException ("Unable to write to <file>");
// nothing is reloaded here, the caller runs LoadAccounts after success.

#include "config/MailAccountInput.h"

#include <cstdint>
#include <string>
#include <vector>

void SaveMailAccount(int32_t acntNo, const TMailAccountInput& input);
void SaveRSSAccount(int32_t acntNo, const QString& name, const QString& url, bool onlyNew);

// The signature box's text as the lines of the signature file: no lines for
// an empty box.
std::vector<std::u16string> SignatureLines(const QString& text);
QString SignatureText(const std::vector<std::u16string>& lines);
