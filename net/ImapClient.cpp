/*
 * Runs one IMAP session over a line stream: Open reads the greeting, may upgrade to TLS and logs
 * in, and the other methods send one command each and read until its tagged reply. Commands carry
 * tags C1, C2, …; pending_ lists tags sent but not yet answered, and early_ keeps a tagged reply
 * that arrived while another command was awaited. Every untagged response goes to the caller's
 * handler, and CAPABILITY responses and codes replace the stored capability list on the way. Most
 * failures mark the session broken, after which every send or read throws ClosedByPeer; a refusal
 * or a bad argument leaves it usable.
 */
#include "net/ImapClient.h"

#include "net/NetError.h"

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>
#include <utility>

namespace {

// Room in one header reply for what surrounds the header literal (the
// identifier, the size, flags a server adds).
constexpr std::size_t kHeaderResponseSlack = 64 * 1024;

// A text shorter than the prefix never matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ImapEqualNoCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

// Builds an IMAP set with ranges: {9, 3, 5, 4, 9} sorts and loses its duplicate to {3, 4, 5, 9},
// which gives "3:5,9". No identifiers give an empty string.
std::string ImapUidSet(std::vector<std::uint32_t> uids) {
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    std::string out;
    for (std::size_t i = 0; i < uids.size();) {
        std::size_t j = i;
        // Extends j over a run of consecutive identifiers starting at i.
        while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1)
            ++j;
        if (!out.empty())
            out += ',';
        out += std::to_string(uids[i]);
        if (j > i)
            out += ':' + std::to_string(uids[j]);
        i = j + 1;
    }
    return out;
}

TImapClient::TImapClient(ILineStream& stream, TImapLimits limits, TImapOptions options)
    : stream_(stream), limits_(limits), options_(options) {
    // A batch size of zero would send empty batches and never advance through the identifiers, so
    // it is raised to one.
    limits_.uidBatch = std::clamp<std::size_t>(limits_.uidBatch, 1, 10000);
}

// Throws directly rather than through Fail, so the session is not marked broken; Open calls it
// before anything is read.
void TImapClient::CheckCredentials(const std::string& user, const std::string& password) {
    const TFailure reason{TFailureKind::CredentialsUnsendable, {}, 0, {}};
    if (HasLineBreak(user))
        throw ENetError(TNetErrorKind::InvalidArgument, reason, "line break in the user name");
    if (HasLineBreak(password))
        throw ENetError(TNetErrorKind::InvalidArgument, reason, "line break in the password");
}

// Any control byte, DEL, non-ASCII byte, quote or backslash forces a literal; anything else goes
// as a quoted string. An empty text needs none.
bool TImapClient::NeedsLiteral(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\')
            return true;
    return false;
}

bool TImapClient::HasCapability(std::string_view cap) const {
    for (const std::string& word : capabilities_)
        if (ImapEqualNoCase(word, cap))
            return true;
    return false;
}

// Always throws. Refused and InvalidArgument leave the session usable; any other kind breaks it.
// brokenBy_ keeps only the first reason once broken, also when broken_ was set by the caller just
// before.
void TImapClient::Fail(const ENetError& error) {
    if (error.Kind() != TNetErrorKind::Refused && error.Kind() != TNetErrorKind::InvalidArgument)
        broken_ = true;
    if (broken_ && !brokenBy_.Failed())
        brokenBy_ = error.Reason();
    throw error;
}

// Without a reason given, the failure kind is the default for the error kind.
void TImapClient::Fail(TNetErrorKind kind, const std::string& message, TFailureKind reason) {
    Fail(ENetError(
        kind, TFailure{reason == TFailureKind::None ? DefaultFailureKind(kind) : reason, {}, 0, {}},
        message));
}

// Re-labels a refusal with a more specific reason, keeping the server's words as detail; any other
// error is rethrown as it is and breaks the session.
void TImapClient::RefusedAs(const ENetError& error, TFailureKind reason) {
    if (error.Kind() == TNetErrorKind::Refused)
        Fail(TNetErrorKind::Refused, error.Reason().Detail, reason);
    Fail(error);
}

// Throws directly, not through Fail, so brokenBy_ keeps the reason that first broke the session.
void TImapClient::EnsureUsable() const {
    if (broken_)
        throw ENetError(TNetErrorKind::ClosedByPeer, "IMAP session already failed");
}

// The counter is incremented first, so the first tag is C1.
std::string TImapClient::NextTag() {
    std::string tag(1, 'C');
    tag += std::to_string(++counter_);
    return tag;
}

void TImapClient::Send(const std::vector<std::string>& lines) {
    EnsureUsable();
    try {
        stream_.WriteLines(lines);
    } catch (const ENetError& e) {
        Fail(e);
    }
}

// A reply that cannot be parsed is BadReply, which breaks the session.
TImapResponse TImapClient::ReadResponse() {
    EnsureUsable();
    std::string raw;
    try {
        raw = ReadImapResponse(stream_, limits_.read);
    } catch (const ENetError& e) {
        Fail(e);
    }
    auto r = ParseImapResponse(raw);
    if (!r) {
        Fail(TNetErrorKind::BadReply, "not an IMAP response");
    }
    return std::move(*r);
}

void TImapClient::TakeCapabilityCode(const TImapResponse& r) {
    if (StartsWithNoCase(r.code, "CAPABILITY ")) {
        // Offset 11 skips "CAPABILITY " including its space; the words replace the whole list.
        auto words = ImapCapabilityWords(std::string_view(r.code).substr(11));
        capabilities_ = std::move(words);
    }
}

// Capabilities come from an OK's code and from an untagged CAPABILITY's atoms; either way the
// response still goes on to onData.
void TImapClient::Untagged(const TImapResponse& r, const THandler& onData) {
    if (r.status == "OK")
        TakeCapabilityCode(r);
    if (r.name == "CAPABILITY" && r.valuesOk) {
        capabilities_.clear();
        for (const TImapValue& v : r.values)
            if (v.kind == TImapValue::Atom)
                for (auto& w : ImapCapabilityWords(v.text))
                    capabilities_.push_back(std::move(w));
    }
    if (onData)
        onData(r);
}

// Only OK returns. NO, BAD or any other status becomes Refused with "name: status text", which
// does not break the session.
TImapResponse TImapClient::Completed(const TImapResponse& r, const std::string& shownAs) {
    if (r.status == "OK") {
        TakeCapabilityCode(r);
        return r;
    }
    Fail(TNetErrorKind::Refused, shownAs + ": " + r.status + " " + r.text);
}

// The tag joins pending_ only once it was written; a failed write throws from Send and breaks the
// session.
std::string TImapClient::SendTagged(const std::string& command) {
    EnsureUsable();
    std::string tag = NextTag();
    Send({tag + " " + command});
    pending_.push_back(tag);
    return tag;
}

// Tagged replies to other pending commands are kept in early_ and taken off pending_, so a later
// AwaitTagged for them returns at once; a tag that is not pending, or a continuation, is BadReply.
TImapResponse TImapClient::AwaitTagged(const std::string& tag, const std::string& shownAs,
                                       const THandler& onData) {
    auto done = [this](const std::string& t) {
        pending_.erase(std::remove(pending_.begin(), pending_.end(), t), pending_.end());
    };
    if (const auto early = early_.find(tag); early != early_.end()) {
        const TImapResponse r = std::move(early->second);
        early_.erase(early);
        return Completed(r, shownAs);
    }
    // Reads at most maxResponses + 1 responses before giving up with TooLong.
    for (std::size_t n = 0; n <= limits_.maxResponses; ++n) {
        TImapResponse r = ReadResponse();
        if (r.kind == TImapResponse::Tagged) {
            if (r.tag == tag) {
                done(tag);
                return Completed(r, shownAs);
            }
            if (std::find(pending_.begin(), pending_.end(), r.tag) == pending_.end()) {
                Fail(TNetErrorKind::BadReply, shownAs + ": reply to no command");
            }
            done(r.tag);
            early_.emplace(r.tag, std::move(r));
            continue;
        }
        if (r.kind == TImapResponse::Continuation) {
            Fail(TNetErrorKind::BadReply, shownAs + ": unexpected continuation");
        }
        Untagged(r, onData);
    }
    Fail(TNetErrorKind::TooLong, shownAs + ": too many responses");
}

TImapResponse TImapClient::Command(const std::vector<std::string>& parts,
                                   const std::string& shownAs, const THandler& onData) {
    // parts[0] is the tagged line, ending in a literal's size when more parts follow; each later
    // part holds a literal's bytes followed by the rest of the command line.
    const std::string tag = SendTagged(parts.at(0));
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // A literal goes out only once the server has asked for it.
        bool asked = false;
        for (std::size_t n = 0; n <= limits_.maxResponses && !asked; ++n) {
            const TImapResponse r = ReadResponse();
            if (r.kind == TImapResponse::Continuation) {
                asked = true;
            } else if (r.kind == TImapResponse::Tagged) {
                if (r.tag != tag) {
                    Fail(TNetErrorKind::BadReply, shownAs + ": reply to no command");
                }
                // A tagged reply before the continuation ends the command: OK becomes BadReply and
                // a refusal becomes Refused, with every pending tag dropped.
                pending_.clear();
                Completed(r, shownAs);
                Fail(TNetErrorKind::BadReply, shownAs + ": ended before its literal");
            } else {
                Untagged(r, onData);
            }
        }
        if (!asked) {
            Fail(TNetErrorKind::TooLong, shownAs + ": too many responses");
        }
        Send({parts[i]});
    }
    return AwaitTagged(tag, shownAs, onData);
}

void TImapClient::ReadCapabilities() {
    try {
        Command({"CAPABILITY"}, "CAPABILITY");
    } catch (const ENetError& e) {
        // A refusal leaves what the greeting or the login announced.
        if (e.Kind() != TNetErrorKind::Refused)
            throw;
    }
}

// Order: greeting, capabilities, optional STARTTLS with capabilities read again, then LOGIN unless
// the greeting was PREAUTH, then capabilities once more, since a server may announce others after
// login.
void TImapClient::Open(const std::string& user, const std::string& password) {
    CheckCredentials(user, password);
    const TImapResponse greeting = ReadResponse();
    if (greeting.kind != TImapResponse::Untagged ||
        (greeting.status != "OK" && greeting.status != "PREAUTH" && greeting.status != "BYE")) {
        Fail(TNetErrorKind::BadReply, "greeting: not an IMAP greeting");
    }
    if (greeting.status == "BYE") {
        // A server that says goodbye at once takes nothing after it.
        broken_ = true;
        Fail(TNetErrorKind::Refused, "greeting: " + greeting.text);
    }
    preauth_ = greeting.status == "PREAUTH";
    TakeCapabilityCode(greeting);
    ReadCapabilities();
    // Upgrades only when the option asks, the stream is not yet TLS and the server offers
    // STARTTLS; a server that doesn't is left to the requireTls check below.
    if (!preauth_ && options_.upgradeToTls && !stream_.TlsActive() && HasCapability("STARTTLS")) {
        // A refused STARTTLS ends the login rather than sending the password in clear.
        try {
            Command({"STARTTLS"}, "STARTTLS");
        } catch (const ENetError& e) {
            RefusedAs(e, TFailureKind::StartTlsRefused);
        }
        try {
            stream_.StartTls();
        } catch (const ENetError& e) {
            Fail(e);
        }
        upgraded_ = true;
        // What the server offered in clear can't be trusted; ask again.
        capabilities_.clear();
        ReadCapabilities();
    }
    if (preauth_)
        return;
    // TlsFailed breaks the session, so no password goes out on a connection that stayed in clear.
    if (options_.requireTls && !stream_.TlsActive()) {
        Fail(TNetErrorKind::TlsFailed, "the server no longer offers a secure connection",
             TFailureKind::NoSecureConnection);
    }
    if (HasCapability("LOGINDISABLED"))
        Fail(TNetErrorKind::Refused, "LOGIN: the server takes no login on this connection",
             TFailureKind::LoginDisabled);
    // Each argument a quoted string, or a literal the server asks for in turn.
    std::vector<std::string> parts{"LOGIN "};
    // For user bob and password p"w, parts end as {LOGIN + ImapQuoted("bob") + " {3}", p"w}: the
    // quote forces a literal of three bytes. A user needing a literal makes the space and the
    // password follow its bytes in the second part.
    auto add = [&parts](const std::string& arg) {
        if (NeedsLiteral(arg)) {
            parts.back() += '{';
            parts.back() += std::to_string(arg.size());
            parts.back() += '}';
            parts.push_back(arg);
        } else {
            parts.back() += ImapQuoted(arg);
        }
    };
    add(user);
    parts.back() += ' ';
    add(password);
    try {
        Command(parts, "LOGIN");
    } catch (const ENetError& e) {
        RefusedAs(e, TFailureKind::LoginRefused);
    }
    ReadCapabilities();
}

std::vector<TImapMailbox> TImapClient::List() {
    std::vector<TImapMailbox> out;
    // Asks for every mailbox; LIST entries ImapListEntryOf rejects are skipped.
    Command({"LIST \"\" \"*\""}, "LIST", [&out](const TImapResponse& r) {
        if (r.name != "LIST")
            return;
        if (auto entry = ImapListEntryOf(r))
            out.push_back({std::move(entry->name), entry->delimiter, entry->selectable});
    });
    return out;
}

std::uint32_t TImapClient::Select(const std::string& name) {
    std::uint32_t exists = 0;
    // Returns the last EXISTS count seen during SELECT, or 0 when none came.
    Command({"SELECT " + ImapQuoted(name)}, "SELECT", [&exists](const TImapResponse& r) {
        if (r.name == "EXISTS" && r.number)
            exists = *r.number;
    });
    return exists;
}

std::vector<std::uint32_t> TImapClient::Uids(std::uint32_t count) {
    // An empty mailbox sends no command at all.
    if (count == 0)
        return {};
    // Keyed by sequence number, so the identifiers come out in mailbox order; numbers outside
    // 1..count are ignored, a repeated number keeps the last identifier, and a number the server
    // skipped leaves the result shorter than count.
    std::map<std::uint32_t, std::uint32_t> byNumber;
    Command({"FETCH 1:" + std::to_string(count) + " (UID)"}, "FETCH",
            [&byNumber, count](const TImapResponse& r) {
                if (r.name != "FETCH")
                    return;
                const auto f = ImapFetchOf(r);
                if (f && f->uid && f->number >= 1 && f->number <= count)
                    byNumber[f->number] = *f->uid;
            });
    std::vector<std::uint32_t> uids;
    uids.reserve(byNumber.size());
    for (const auto& [number, uid] : byNumber)
        uids.push_back(uid);
    return uids;
}

// Fetches header and size for each identifier, two batches pipelined at a time, and calls onResult
// once per entry of uids in their order unless onResult throws; entries that never arrived come
// with headerOk or sizeOk false.
void TImapClient::HeadersAndSizes(const std::vector<std::uint32_t>& uids,
                                  const std::function<void(const TImapHeaderResult&)>& onResult) {
    struct TBatch {
        std::size_t from = 0;
        std::string tag;
        std::vector<TImapHeaderResult> results;
        // Not kept when it came (past the cap), or not answered by a refused
        // batch: asked for again on its own once the batch's reply is in.
        std::vector<char> askAgain;
        // Results handed on, from the front.
        std::size_t handedOn = 0;
        bool ended = false;
    };
    // At most two batches in flight: the one being read and the next.
    std::deque<TBatch> inFlight;
    // Where the replies for an identifier go (a batch and a place in it).
    std::unordered_map<std::uint32_t, std::vector<std::pair<TBatch*, std::size_t>>> slots;
    // Header bytes received and not yet handed on.
    std::size_t held = 0;

    // A header literal over the cap ends the session before its bytes are
    // read, as POP3's limit does; the replies are read with that bound.
    const TImapReadLimits wholeRead = limits_.read;
    // Narrows the read limits for these replies only; TRestore puts them back on every exit,
    // exceptions included.
    limits_.read.maxLiteral = std::min(wholeRead.maxLiteral, limits_.maxHeader);
    limits_.read.maxResponseBytes =
        std::min(wholeRead.maxResponseBytes, limits_.maxHeader + kHeaderResponseSlack);
    struct TRestore {
        TImapReadLimits& read;
        TImapReadLimits saved;
        ~TRestore() { read = saved; }
    } restore{limits_.read, wholeRead};

    // Hands on the front batch's results in order, as soon as each is whole
    // (or, once the batch's reply is in, final), and frees their headers:
    // with replies in order only one header is held at a time.
    auto handOn = [&] {
        if (inFlight.empty())
            return;
        TBatch& batch = inFlight.front();
        while (batch.handedOn < batch.results.size()) {
            const std::size_t k = batch.handedOn;
            TImapHeaderResult& r = batch.results[k];
            const bool whole = r.headerOk && r.sizeOk;
            if (!whole && !(batch.ended && !batch.askAgain[k]))
                break;
            auto it = slots.find(r.uid);
            if (it != slots.end()) {
                auto& list = it->second;
                list.erase(std::remove(list.begin(), list.end(), std::make_pair(&batch, k)),
                           list.end());
                if (list.empty())
                    slots.erase(it);
            }
            ++batch.handedOn;
            onResult(r);
            held -= r.header.size();
            std::string().swap(r.header);
        }
    };
    const THandler onFetch = [&](const TImapResponse& r) {
        if (r.name != "FETCH")
            return;
        auto f = ImapFetchOf(r);
        if (!f || !f->uid)
            return;
        const auto it = slots.find(*f->uid);
        if (it == slots.end())
            return;
        for (const auto& [batch, slot] : it->second) {
            TImapHeaderResult& result = batch->results[slot];
            if (f->header) {
                // Past the cap only the next result to hand on is kept; any
                // other is asked for again after its batch (the batch is
                // split), so the bytes held stay bounded whatever the order.
                const bool next = batch == &inFlight.front() && slot == batch->handedOn;
                // The result's old header is part of held, so the subtraction stays in range
                // before the new size is added.
                const std::size_t after = held - result.header.size() + f->header->size();
                if (next || after <= limits_.maxHeldBytes) {
                    held = after;
                    result.header = *f->header;
                    result.headerOk = true;
                    batch->askAgain[slot] = false;
                } else if (!result.headerOk) {
                    batch->askAgain[slot] = true;
                }
            }
            if (f->size) {
                result.size = *f->size;
                result.sizeOk = true;
            }
        }
        handOn();
    };
    const char* const items = " (RFC822.HEADER RFC822.SIZE)";
    std::size_t next = 0;
    auto sendBatch = [&] {
        const std::size_t end = std::min(uids.size(), next + limits_.uidBatch);
        // deque keeps references to its elements stable across emplace_back and pop_front of
        // others, so the batch pointers in slots stay valid while the batch is in flight.
        TBatch& batch = inFlight.emplace_back();
        batch.from = next;
        batch.results.resize(end - next);
        batch.askAgain.assign(end - next, 0);
        std::vector<std::uint32_t> set(uids.begin() + static_cast<std::ptrdiff_t>(next),
                                       uids.begin() + static_cast<std::ptrdiff_t>(end));
        for (std::size_t k = 0; k < set.size(); ++k) {
            batch.results[k].uid = set[k];
            // A uid repeated in the input gets one slot per place, and each is filled by the same
            // reply.
            slots[set[k]].push_back({&batch, k});
        }
        next = end;
        batch.tag = SendTagged("UID FETCH " + ImapUidSet(std::move(set)) + items);
    };
    try {
        // While the front batch is awaited, replies for the next one already arrive and are routed
        // to it through slots.
        while ((next < uids.size() || !inFlight.empty()) && !broken_) {
            while (inFlight.size() < 2 && next < uids.size())
                sendBatch();
            TBatch& batch = inFlight.front();
            bool refused = false;
            try {
                AwaitTagged(batch.tag, "UID FETCH", onFetch);
            } catch (const ENetError& e) {
                if (e.Kind() != TNetErrorKind::Refused)
                    throw;
                refused = true;
            }
            // A refused batch: those it did not answer are asked for one by
            // one, so one bad message costs only itself; so are those not
            // kept past the cap.
            for (std::size_t k = batch.handedOn; k < batch.results.size(); ++k)
                if (refused && !batch.results[k].headerOk)
                    batch.askAgain[k] = true;
            batch.ended = true;
            handOn();
            for (std::size_t k = batch.handedOn; k < batch.results.size(); ++k) {
                if (!batch.askAgain[k])
                    continue;
                try {
                    AwaitTagged(
                        SendTagged("UID FETCH " + std::to_string(batch.results[k].uid) + items),
                        "UID FETCH", onFetch);
                } catch (const ENetError& e) {
                    if (e.Kind() != TNetErrorKind::Refused)
                        throw;
                }
                // Asked once more; what came is final.
                batch.askAgain[k] = false;
                handOn();
            }
            // Every result of the batch has now been handed on and its slots removed, so popping
            // it leaves no pointer to it.
            handOn();
            inFlight.pop_front();
        }
    } catch (const ENetError&) {
        // The session broke: what arrived whole before is good, the rest failed.
        broken_ = true;
    } catch (...) {
        // The caller's own failure leaves replies unread behind it.
        broken_ = true;
        throw;
    }
    // After a broken session the rest are handed on as they stand, partial ones included.
    while (!inFlight.empty()) {
        TBatch& batch = inFlight.front();
        for (std::size_t k = batch.handedOn; k < batch.results.size(); ++k)
            onResult(batch.results[k]);
        inFlight.pop_front();
    }
    // Identifiers never sent get an empty result carrying only the uid.
    for (std::size_t k = next; k < uids.size(); ++k) {
        TImapHeaderResult failed;
        failed.uid = uids[k];
        onResult(failed);
    }
}

std::string TImapClient::Body(std::uint32_t uid) {
    std::optional<std::string> body;
    // BODY.PEEK[] leaves the \Seen flag unchanged; a FETCH without UID is taken too, and the last
    // matching body wins.
    Command({"UID FETCH " + std::to_string(uid) + " (BODY.PEEK[])"}, "UID FETCH",
            [&body, uid](const TImapResponse& r) {
                if (r.name != "FETCH")
                    return;
                auto f = ImapFetchOf(r);
                if (f && f->body && (!f->uid || *f->uid == uid))
                    body = std::move(f->body);
            });
    if (!body)
        throw ENetError(TNetErrorKind::Refused, "UID FETCH: the message is not there");
    return std::move(*body);
}

void TImapClient::MarkDeleted(std::uint32_t uid) {
    // SILENT spares the untagged FETCH echo; the message goes only at Expunge.
    Command({"UID STORE " + std::to_string(uid) + " +FLAGS.SILENT (\\Deleted)"}, "UID STORE");
}

// UID EXPUNGE removes only the given messages; without UIDPLUS, or with no identifiers, plain
// EXPUNGE removes every message marked \Deleted in the mailbox.
void TImapClient::Expunge(const std::vector<std::uint32_t>& uids) {
    if (HasCapability("UIDPLUS") && !uids.empty())
        Command({"UID EXPUNGE " + ImapUidSet(uids)}, "UID EXPUNGE");
    else
        Command({"EXPUNGE"}, "EXPUNGE");
}

void TImapClient::IdleStart(const THandler& onData) {
    if (Idling())
        throw ENetError(TNetErrorKind::InvalidArgument, "IDLE: already idling");
    // Idling starts only at the server's continuation; a tagged reply before it is BadReply when
    // OK and Refused otherwise.
    const std::string tag = SendTagged("IDLE");
    for (std::size_t n = 0; n <= limits_.maxResponses; ++n) {
        TImapResponse r = ReadResponse();
        if (r.kind == TImapResponse::Continuation) {
            idleTag_ = tag;
            return;
        }
        if (r.kind == TImapResponse::Tagged) {
            if (r.tag != tag)
                Fail(TNetErrorKind::BadReply, "IDLE: reply to no command");
            pending_.clear();
            Completed(r, "IDLE");
            Fail(TNetErrorKind::BadReply, "IDLE: ended before it began");
        }
        Untagged(r, onData);
        if (r.status == "BYE")
            Fail(TNetErrorKind::ClosedByPeer, "IDLE: the server ended the session: " + r.text);
    }
    Fail(TNetErrorKind::TooLong, "IDLE: too many responses");
}

TImapIdleWait TImapClient::IdleWait(std::chrono::milliseconds limit, const THandler& onData) {
    EnsureUsable();
    if (!Idling())
        throw ENetError(TNetErrorKind::InvalidArgument, "IDLE: not idling");
    try {
        // A quiet wait returns without reading and leaves the session idling.
        if (!stream_.WaitReadable(limit))
            return TImapIdleWait::Quiet;
    } catch (const ENetError& e) {
        Fail(e);
    }
    TImapResponse r = ReadResponse();
    if (r.kind == TImapResponse::Continuation)
        Fail(TNetErrorKind::BadReply, "IDLE: unexpected continuation");
    if (r.kind == TImapResponse::Tagged) {
        // The tag must be the IDLE's own; once ended, IdleStart may begin a new one.
        if (r.tag != idleTag_)
            Fail(TNetErrorKind::BadReply, "IDLE: reply to no command");
        // The server may end an IDLE that lasted too long for its taste; a
        // new one goes on watching.
        pending_.clear();
        idleTag_.clear();
        return TImapIdleWait::Ended;
    }
    Untagged(r, onData);
    if (r.status == "BYE")
        Fail(TNetErrorKind::ClosedByPeer, "IDLE: the server ended the session: " + r.text);
    return TImapIdleWait::Data;
}

void TImapClient::IdleDone(const THandler& onData) {
    if (!Idling())
        return;
    const std::string tag = idleTag_;
    Send({"DONE"});
    // Cleared before the wait, so a failure while waiting does not leave the client thinking it
    // still idles.
    idleTag_.clear();
    // A BYE during the wait fails with ClosedByPeer after onData has seen it.
    AwaitTagged(tag, "IDLE", [this, &onData](const TImapResponse& r) {
        if (onData)
            onData(r);
        if (r.status == "BYE")
            Fail(TNetErrorKind::ClosedByPeer, "IDLE: the server ended the session: " + r.text);
    });
}

// Never throws; after it the session counts as broken whatever happened, so no command follows a
// LOGOUT.
bool TImapClient::Logout() noexcept {
    if (broken_)
        return false;
    try {
        Command({"LOGOUT"}, "LOGOUT");
        broken_ = true; // the server ends the session after this
        return true;
    } catch (...) {
        broken_ = true;
        return false;
    }
}
