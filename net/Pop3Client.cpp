#include "net/Pop3Client.h"

#include "net/NetError.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

namespace {

constexpr std::int64_t kMaxMessageSize = std::int64_t(1) << 40;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        char b = prefix[i];
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = static_cast<char>(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    return true;
}

// A status word stands alone: "+OK" followed by the end or a space.
bool IsStatus(std::string_view line, std::string_view word) {
    return StartsWithNoCase(line, word) &&
           (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t');
}

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

template <typename T> std::optional<T> ParseNumber(std::string_view s) {
    T value{};
    if (s.empty())
        return std::nullopt;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

// The first word of s and the rest after the spaces that follow it.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view s) {
    s = TrimSpaces(s);
    const std::size_t sp = s.find_first_of(" \t");
    if (sp == std::string_view::npos)
        return {s, {}};
    return {s.substr(0, sp), TrimSpaces(s.substr(sp + 1))};
}

} // namespace

std::vector<TPop3Uid> ParseUidListing(const std::vector<std::string>& lines,
                                      std::size_t maxUidLength) {
    std::vector<TPop3Uid> out;
    std::unordered_set<std::int32_t> seen;
    for (std::size_t pos = 0; pos < lines.size(); ++pos) {
        const std::string& line = lines[pos];
        TPop3Uid entry;
        const std::size_t sp = line.find(' ');
        if (sp == std::string::npos) {
            if (pos >= static_cast<std::size_t>(INT32_MAX))
                continue;
            entry.number = static_cast<std::int32_t>(pos + 1);
            entry.uid = line;
        } else {
            const auto number = ParseNumber<std::int32_t>(std::string_view(line).substr(0, sp));
            if (!number || *number <= 0)
                continue;
            entry.number = *number;
            entry.uid = line.substr(sp + 1);
        }
        if (entry.uid.empty() || entry.uid.size() > maxUidLength)
            continue;
        if (!seen.insert(entry.number).second)
            continue;
        out.push_back(std::move(entry));
    }
    return out;
}

TPop3Client::TPop3Client(ILineStream& stream, TPop3Limits limits, TPop3Options options)
    : stream_(stream), limits_(limits), options_(options) {
    limits_.batchSize = std::clamp<std::size_t>(limits_.batchSize, 1, 10000);
}

void TPop3Client::CheckCredentials(const std::string& user, const std::string& password) {
    const TFailure reason{TFailureKind::CredentialsUnsendable, {}, 0, {}};
    if (HasLineBreak(user))
        throw ENetError(TNetErrorKind::InvalidArgument, reason, "line break in the user name");
    if (HasLineBreak(password))
        throw ENetError(TNetErrorKind::InvalidArgument, reason, "line break in the password");
}

bool TPop3Client::HasCapability(std::string_view cap) const {
    for (const std::string& line : capabilities_) {
        const auto [word, rest] = SplitWord(line);
        if (word.size() == cap.size() && StartsWithNoCase(word, cap))
            return true;
    }
    return false;
}

void TPop3Client::Fail(const ENetError& error) {
    if (error.Kind() != TNetErrorKind::Refused && error.Kind() != TNetErrorKind::InvalidArgument)
        broken_ = true;
    if (broken_ && !brokenBy_.Failed())
        brokenBy_ = error.Reason();
    throw error;
}

void TPop3Client::Fail(TNetErrorKind kind, const std::string& message, TFailureKind reason) {
    Fail(ENetError(
        kind, TFailure{reason == TFailureKind::None ? DefaultFailureKind(kind) : reason, {}, 0, {}},
        message));
}

void TPop3Client::EnsureUsable() {
    if (broken_)
        throw ENetError(TNetErrorKind::ClosedByPeer, "POP3 session already failed");
}

void TPop3Client::Send(const std::vector<std::string>& lines) {
    EnsureUsable();
    try {
        stream_.WriteLines(lines);
    } catch (const ENetError& e) {
        Fail(e);
    }
}

std::string TPop3Client::ReadStatus(const std::string& command, TFailureKind refusal) {
    EnsureUsable();
    std::string line;
    try {
        line = stream_.ReadLine();
    } catch (const ENetError& e) {
        Fail(e);
    }
    if (IsStatus(line, "+OK"))
        return std::string(TrimSpaces(std::string_view(line).substr(3)));
    if (IsStatus(line, "-ERR"))
        Fail(TNetErrorKind::Refused,
             command + ": " + std::string(TrimSpaces(std::string_view(line).substr(4))), refusal);
    // Not even a refusal: whatever follows can't be read in step.
    Fail(TNetErrorKind::BadReply, command + ": not a POP3 status line");
}

std::string TPop3Client::Command(const std::string& line, const std::string& shownAs,
                                 TFailureKind refusal) {
    Send({line});
    return ReadStatus(shownAs.empty() ? line : shownAs, refusal);
}

std::vector<std::string> TPop3Client::ReadList(const TMultiLineLimits& limits) {
    try {
        return ReadMultiLineList(stream_, limits);
    } catch (const ENetError& e) {
        broken_ = true;
        Fail(e);
    }
}

std::string TPop3Client::ReadText(const TMultiLineLimits& limits) {
    try {
        return ReadMultiLineText(stream_, limits);
    } catch (const ENetError& e) {
        broken_ = true;
        Fail(e);
    }
}

void TPop3Client::ReadCapabilities() {
    capabilities_.clear();
    try {
        Command("CAPA");
    } catch (const ENetError& e) {
        // Servers older than the command answer with an error; that is no failure.
        if (e.Kind() == TNetErrorKind::Refused)
            return;
        throw;
    }
    capabilities_ = ReadList(limits_.capabilities);
}

void TPop3Client::Open(const std::string& user, const std::string& password) {
    CheckCredentials(user, password);
    ReadStatus("greeting");
    ReadCapabilities();
    if (options_.upgradeToTls && !stream_.TlsActive() && HasCapability("STLS")) {
        // A refused STLS ends the session rather than sending the password in clear.
        Command("STLS", {}, TFailureKind::StartTlsRefused);
        try {
            stream_.StartTls();
        } catch (const ENetError& e) {
            broken_ = true;
            Fail(e);
        }
        upgraded_ = true;
        // What the server offered in clear can't be trusted; ask again.
        ReadCapabilities();
    }
    if (options_.requireTls && !stream_.TlsActive()) {
        broken_ = true;
        Fail(TNetErrorKind::TlsFailed, "the server no longer offers a secure connection",
             TFailureKind::NoSecureConnection);
    }
    // Servers refuse an unknown user at USER or only at PASS, so as not to
    // tell which it was: both are a refused login to the user.
    Command("USER " + user, "USER", TFailureKind::LoginRefused);
    Command("PASS " + password, "PASS", TFailureKind::LoginRefused);
}

std::vector<TPop3Uid> TPop3Client::UniqueIds() {
    Command("UIDL");
    return ParseUidListing(ReadList(limits_.listing), limits_.maxUidLength);
}

std::string TPop3Client::Header(std::int32_t number) {
    Command("TOP " + std::to_string(number) + " 0");
    return ReadText(limits_.header);
}

std::int64_t TPop3Client::ParseSize(const std::string& statusText) const {
    const auto [first, rest] = SplitWord(statusText);
    const auto [second, tail] = SplitWord(rest);
    const auto number = ParseNumber<std::int64_t>(first);
    const auto size = ParseNumber<std::int64_t>(second);
    // A bad size costs only its message: the session stays usable.
    if (!number || !size || *size < 0 || *size > kMaxMessageSize)
        throw ENetError(TNetErrorKind::BadReply, "LIST: no size in the reply");
    return *size;
}

std::int64_t TPop3Client::Size(std::int32_t number) {
    return ParseSize(Command("LIST " + std::to_string(number)));
}

void TPop3Client::ReadHeaderReplies(std::int32_t number, bool withSizes, bool sendEach,
                                    TPop3HeaderResult& result) {
    result = TPop3HeaderResult{};
    result.number = number;
    const std::string top = "TOP " + std::to_string(number) + " 0";
    const std::string list = "LIST " + std::to_string(number);
    try {
        if (sendEach)
            Send({top});
        ReadStatus("TOP");
        result.header = ReadText(limits_.header);
        result.headerOk = true;
    } catch (const ENetError&) {
        if (broken_)
            throw;
    }
    if (!withSizes)
        return;
    try {
        if (sendEach)
            Send({list});
        result.size = ParseSize(ReadStatus("LIST"));
        result.sizeOk = true;
    } catch (const ENetError&) {
        if (broken_)
            throw;
    }
}

void TPop3Client::HeadersAndSizes(const std::vector<std::int32_t>& numbers, bool withSizes,
                                  const std::function<void(const TPop3HeaderResult&)>& onResult) {
    const bool pipelined = HasCapability("PIPELINING");
    std::size_t done = 0;
    TPop3HeaderResult result;
    try {
        while (done < numbers.size() && !broken_) {
            const std::size_t end =
                pipelined ? std::min(numbers.size(), done + limits_.batchSize) : done + 1;
            if (pipelined) {
                std::vector<std::string> commands;
                commands.reserve((end - done) * 2);
                for (std::size_t i = done; i < end; ++i) {
                    commands.push_back("TOP " + std::to_string(numbers[i]) + " 0");
                    if (withSizes)
                        commands.push_back("LIST " + std::to_string(numbers[i]));
                }
                Send(commands);
            }
            for (; done < end; ++done) {
                ReadHeaderReplies(numbers[done], withSizes, !pipelined, result);
                onResult(result);
            }
        }
    } catch (const ENetError&) {
        // The session broke: what is left is reported as failed below.
        broken_ = true;
    } catch (...) {
        // The caller's own failure leaves replies unread behind it.
        broken_ = true;
        throw;
    }
    for (; done < numbers.size(); ++done) {
        result = TPop3HeaderResult{};
        result.number = numbers[done];
        onResult(result);
    }
}

void TPop3Client::Retrieve(std::int32_t number,
                           const std::function<void(std::string_view line)>& onLine) {
    Command("RETR " + std::to_string(number));
    try {
        ReadMultiLine(stream_, limits_.message, onLine);
    } catch (...) {
        broken_ = true;
        throw;
    }
}

std::string TPop3Client::Retrieve(std::int32_t number) {
    Command("RETR " + std::to_string(number));
    return ReadText(limits_.message);
}

void TPop3Client::Delete(std::int32_t number) {
    Command("DELE " + std::to_string(number));
}

bool TPop3Client::Quit() noexcept {
    if (broken_)
        return false;
    try {
        Command("QUIT");
        broken_ = true; // the server ends the session after this
        return true;
    } catch (...) {
        broken_ = true;
        return false;
    }
}
