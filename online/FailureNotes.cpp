#include "online/FailureNotes.h"

#include "core/CodePage.h"
#include "core/LanguageFile.h"

#include <array>
#include <string_view>

namespace {

struct TFailureRow {
    TFailureKind Kind;
    int32_t MailNote;
    int32_t FeedNote;
    int32_t SendNote;
    const char16_t* ReasonKey;
};

// Notes: 5 mail connection or login, 3 feed download, 4 not a feed, 16 reply
// not sent, kStorageNote local files.
constexpr int32_t S = kStorageNote;
constexpr std::array kFailureTable = {
    TFailureRow{TFailureKind::None, 5, 3, 16, u"Unknown"},
    TFailureRow{TFailureKind::HostNotFound, 5, 3, 16, u"HostNotFound"},
    TFailureRow{TFailureKind::ConnectionRefused, 5, 3, 16, u"ConnectionRefused"},
    TFailureRow{TFailureKind::Unreachable, 5, 3, 16, u"Unreachable"},
    TFailureRow{TFailureKind::TimedOut, 5, 3, 16, u"TimedOut"},
    TFailureRow{TFailureKind::ClosedByServer, 5, 3, 16, u"ClosedByServer"},
    TFailureRow{TFailureKind::CertificateUntrusted, 5, 3, 16, u"CertificateUntrusted"},
    TFailureRow{TFailureKind::CertificateNameMismatch, 5, 3, 16, u"CertificateNameMismatch"},
    TFailureRow{TFailureKind::CertificateExpired, 5, 3, 16, u"CertificateExpired"},
    TFailureRow{TFailureKind::TlsFailed, 5, 3, 16, u"TlsFailed"},
    TFailureRow{TFailureKind::StartTlsRefused, 5, 3, 16, u"StartTlsRefused"},
    TFailureRow{TFailureKind::NoSecureConnection, 5, 3, 16, u"NoSecureConnection"},
    TFailureRow{TFailureKind::LoginDisabled, 5, 3, 16, u"LoginDisabled"},
    TFailureRow{TFailureKind::LoginRefused, 5, 3, 16, u"LoginRefused"},
    TFailureRow{TFailureKind::CredentialsUnsendable, 5, 3, 16, u"CredentialsUnsendable"},
    TFailureRow{TFailureKind::BadPort, 5, 3, 16, u"BadPort"},
    TFailureRow{TFailureKind::ProtocolError, 5, 3, 16, u"ProtocolError"},
    TFailureRow{TFailureKind::ServerRefused, 5, 3, 16, u"ServerRefused"},
    TFailureRow{TFailureKind::SenderRefused, 5, 3, 16, u"SenderRefused"},
    TFailureRow{TFailureKind::RecipientRefused, 5, 3, 16, u"RecipientRefused"},
    TFailureRow{TFailureKind::MessageRefused, 5, 3, 16, u"MessageRefused"},
    TFailureRow{TFailureKind::HttpStatus, 5, 3, 16, u"HttpStatus"},
    TFailureRow{TFailureKind::BadAddress, 5, 3, 16, u"BadAddress"},
    TFailureRow{TFailureKind::TooManyRedirects, 5, 3, 16, u"TooManyRedirects"},
    TFailureRow{TFailureKind::AddressRefused, 5, 3, 16, u"AddressRefused"},
    TFailureRow{TFailureKind::TooLarge, 5, 3, 16, u"TooLarge"},
    TFailureRow{TFailureKind::NotAFeed, 5, 4, 16, u"NotAFeed"},
    TFailureRow{TFailureKind::DiskFull, S, S, 16, u"DiskFull"},
    TFailureRow{TFailureKind::NotAFolder, S, S, 16, u"NotAFolder"},
    TFailureRow{TFailureKind::NotAFile, S, S, 16, u"NotAFile"},
    TFailureRow{TFailureKind::FileError, S, S, 16, u"FileError"},
    TFailureRow{TFailureKind::NotAMailAccount, 5, 3, 16, u"NotAMailAccount"},
    TFailureRow{TFailureKind::NonAsciiAddress, 5, 3, 16, u"NonAsciiAddress"},
    TFailureRow{TFailureKind::Cancelled, 5, 3, 16, u"Cancelled"},
};

// The table is indexed by the kind: every kind has its row, in order.
constexpr bool RowsInKindOrder() {
    for (std::size_t i = 0; i < kFailureTable.size(); ++i)
        if (static_cast<std::size_t>(kFailureTable[i].Kind) != i)
            return false;
    return static_cast<std::size_t>(TFailureKind::Cancelled) + 1 == kFailureTable.size();
}
static_assert(RowsInKindOrder(), "every failure kind needs its row, in the order of the enum");

const TFailureRow& RowOf(TFailureKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return kFailureTable[index < kFailureTable.size() ? index : 0];
}

void ReplaceAll(std::u16string& text, std::u16string_view from, const std::u16string& to) {
    for (std::size_t at = text.find(from); at != std::u16string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

int32_t FailureNote(TFailureKind kind, TFailedWork work) {
    const TFailureRow& row = RowOf(kind);
    switch (work) {
    case TFailedWork::Mail:
        return row.MailNote;
    case TFailedWork::Feed:
        return row.FeedNote;
    case TFailedWork::Send:
        return row.SendNote;
    }
    return row.MailNote;
}

const char16_t* ReasonKey(TFailureKind kind) {
    return RowOf(kind).ReasonKey;
}

std::u16string ReasonText(const TFailure& failure) {
    std::u16string text = Lang(u"Reasons", ReasonKey(failure.Kind));
    ReplaceAll(text, u"%1", Utf8ToWide(failure.Subject));
    ReplaceAll(text, u"%2", Utf8ToWide(std::to_string(failure.Number)));
    return text;
}
