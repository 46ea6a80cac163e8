// Random header blocks of answered messages: the thread fields a reply
// writes from them must be well-formed ids, one per line, within their
// bounds, and reading them must not crash.

#include "message/ReplyThread.h"
#include "message/TextLines.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool WellFormed(const std::string& id) {
    if (id.size() < 3 || id.size() > 902 || id.front() != '<' || id.back() != '>')
        return false;
    for (size_t i = 1; i + 1 < id.size(); ++i)
        if (id[i] < 33 || id[i] > 126 || id[i] == '<' || id[i] == '>')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TReplyThread t = ReplyThreadOf(SplitLines(text));
    if (t.InReplyTo.empty() != t.References.empty())
        __builtin_trap();
    if (!t.InReplyTo.empty() && (!WellFormed(t.InReplyTo) || t.References.back() != t.InReplyTo))
        __builtin_trap();
    if (t.References.size() > MaxReferences)
        __builtin_trap();
    for (const std::string& id : t.References)
        if (!WellFormed(id))
            __builtin_trap();
    return 0;
}
