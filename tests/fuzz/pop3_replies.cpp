// Random server bytes, cut into reads at random points, fed to a whole POP3
// session: login, listing, headers and sizes (pipelined or not), a message,
// a deletion, the end. Nothing but ENetError may come out.

#include "net/NetError.h"
#include "net/Pop3Client.h"
#include "tests/support/FakeLineStream.h"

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
    std::vector<TFakeChunk> chunks;
    if (cut == 0) {
        chunks.push_back({bytes, false});
    } else {
        for (std::size_t i = 0; i < bytes.size(); i += cut)
            chunks.push_back({bytes.substr(i, cut), false});
    }

    TFakeLineStream stream(std::move(chunks), 4096);
    TPop3Limits limits;
    limits.capabilities = {4096, 64};
    limits.listing = {64 * 1024, 4096};
    limits.header = {64 * 1024, 4096};
    limits.message = {256 * 1024, 8192};
    limits.batchSize = smallBatches ? 2 : 100;
    limits.maxUidLength = 70;
    TPop3Client client(stream, limits);
    try {
        client.Open("user", "pass");
    } catch (const ENetError&) {
    }
    try {
        const auto uids = client.UniqueIds();
        for (const auto& u : uids)
            if (u.number <= 0 || u.uid.empty() || u.uid.size() > 70)
                __builtin_trap();
    } catch (const ENetError&) {
    }
    std::size_t reported = 0;
    client.HeadersAndSizes({1, 2, 3, 4, 5}, true, [&](const TPop3HeaderResult& r) {
        ++reported;
        if (r.sizeOk && (r.size < 0 || r.size > (std::int64_t(1) << 40)))
            __builtin_trap();
    });
    if (reported != 5)
        __builtin_trap();
    try {
        client.Size(1);
    } catch (const ENetError&) {
    }
    try {
        client.Retrieve(1);
    } catch (const ENetError&) {
    }
    try {
        client.Delete(1);
    } catch (const ENetError&) {
    }
    client.Quit();
    return 0;
}
