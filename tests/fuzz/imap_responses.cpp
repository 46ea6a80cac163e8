// Random server bytes, cut into reads at random points, fed to a whole IMAP
// session: greeting, login, the mailbox list, a selection, identifiers,
// batched headers and sizes, a message, a deletion, an IDLE, the end; the same bytes
// also go straight to the response parser. Nothing but ENetError may come out.

#include "net/ImapClient.h"
#include "net/ImapResponse.h"
#include "net/ModifiedUtf7.h"
#include "net/NetError.h"
#include "tests/support/FakeLineStream.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the read size (1 to 64, or 0 for one read) and,
    // with its top bit, a smaller batch size.
    const std::size_t cut = data[0] & 0x3f;
    const bool smallBatches = data[0] & 0x80;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    if (const auto r = ParseImapResponse(bytes)) {
        if (const auto f = ImapFetchOf(*r))
            if (f->size && (*f->size < 0 || *f->size > (std::int64_t(1) << 40)))
                __builtin_trap();
        if (const auto e = ImapListEntryOf(*r)) {
            if (e->name.empty())
                __builtin_trap();
            if (const auto text = DecodeModifiedUtf7(e->name))
                if (EncodeModifiedUtf7(*text) != e->name)
                    __builtin_trap();
        }
    }

    std::vector<TFakeChunk> chunks;
    if (cut == 0) {
        chunks.push_back({bytes, false});
    } else {
        for (std::size_t i = 0; i < bytes.size(); i += cut)
            chunks.push_back({bytes.substr(i, cut), false});
    }
    TFakeLineStream stream(std::move(chunks), 4096);
    TImapLimits limits;
    limits.read.maxLiteral = 64 * 1024;
    limits.read.maxResponseBytes = 256 * 1024;
    limits.read.maxLiterals = 16;
    limits.maxResponses = 4096;
    limits.uidBatch = smallBatches ? 2 : 500;
    TImapClient client(stream, limits);
    try {
        client.Open("user", "pa\"ss");
    } catch (const ENetError&) {
    }
    try {
        client.List();
    } catch (const ENetError&) {
    }
    try {
        const auto uids = client.Uids(client.Select("INBOX"));
        for (auto u : uids)
            if (u == 0)
                __builtin_trap();
    } catch (const ENetError&) {
    }
    std::size_t reported = 0;
    client.HeadersAndSizes({1, 2, 3, 4, 5}, [&](const TImapHeaderResult& r) {
        ++reported;
        if (r.sizeOk && (r.size < 0 || r.size > (std::int64_t(1) << 40)))
            __builtin_trap();
    });
    if (reported != 5)
        __builtin_trap();
    try {
        client.Body(1);
    } catch (const ENetError&) {
    }
    try {
        client.MarkDeleted(1);
        client.Expunge({1});
    } catch (const ENetError&) {
    }
    try {
        // The end of the chunks reads as a closed connection, so the waits
        // are bounded by the input.
        const TImapClient::THandler onData = [](const TImapResponse&) {};
        client.IdleStart(onData);
        for (int n = 0; n < 64 && client.IdleWait(std::chrono::milliseconds(1), onData) !=
                                      TImapIdleWait::Ended;
             ++n) {
        }
        client.IdleDone(onData);
    } catch (const ENetError&) {
    }
    client.Logout();
    return 0;
}
