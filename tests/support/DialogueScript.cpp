/*
 * Turns a text dialogue script into steps and from them derives what the client must send and the
 * chunks a fake server stream hands out. ParseScript is the only reader of the text and throws
 * std::invalid_argument on any line it cannot read; ExpectedClientLines keeps client lines plus a
 * "[TLS]" marker; ScriptChunks groups server lines between client steps into chunks, optionally
 * cut into fixed-size pieces, and stops at close or stall.
 */
#include "support/DialogueScript.h"

#include <stdexcept>

std::vector<TScriptStep> ParseScript(std::string_view script) {
    std::vector<TScriptStep> steps;
    std::size_t pos = 0;
    // Looping while pos <= size handles both a last line without a newline and the empty piece
    // after a final newline; pos then becomes size + 1 and the loop ends.
    while (pos <= script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string_view::npos)
            end = script.size();
        std::string_view line = script.substr(pos, end - pos);
        pos = end + 1;
        // A CR before the newline is dropped so scripts with CR LF line ends read the same; only
        // leading spaces are trimmed, for indented scripts.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        // "S: +OK" gives "+OK" (three characters skipped) and a bare "S:" gives an empty line;
        // "S:x" with no space falls through to the error.
        if (line.starts_with("S: ") || line == "S:")
            steps.push_back(
                {TScriptStep::Server, std::string(line.substr(line.size() > 2 ? 3 : 2))});
        else if (line.starts_with("C: ") || line == "C:")
            steps.push_back(
                {TScriptStep::Client, std::string(line.substr(line.size() > 2 ? 3 : 2))});
        else if (line == "close")
            steps.push_back({TScriptStep::Close, {}});
        else if (line == "stall")
            steps.push_back({TScriptStep::Stall, {}});
        else if (line == "tls")
            steps.push_back({TScriptStep::Tls, {}});
        else if (line.starts_with("wait ")) {
            const std::string digits(line.substr(5));
            // At most five digits keeps stoi from overflowing; anything else becomes -1 and is
            // rejected below. "wait 250" gives 250, "wait 20000" throws.
            const int ms = digits.empty() || digits.size() > 5 ||
                                   digits.find_first_not_of("0123456789") != std::string::npos
                               ? -1
                               : std::stoi(digits);
            if (ms < 0 || ms > 10000)
                throw std::invalid_argument("bad wait: " + std::string(line));
            steps.push_back({TScriptStep::Wait, {}, ms});
        } else
            throw std::invalid_argument("bad script line: " + std::string(line));
    }
    return steps;
}

std::vector<std::string> ExpectedClientLines(std::string_view script) {
    std::vector<std::string> out;
    // Only client and tls steps produce output, so the result lines up with what the fake stream's
    // Written() records.
    for (const TScriptStep& s : ParseScript(script)) {
        if (s.kind == TScriptStep::Client)
            out.push_back(s.text);
        else if (s.kind == TScriptStep::Tls)
            out.push_back("[TLS]");
    }
    return out;
}

// Server lines build up in pending and leave as chunks whenever the client must act. With
// splitEvery 3, "+OK hi\r\n" (8 bytes) becomes "+OK", " hi" and "\r\n".
std::vector<TFakeChunk> ScriptChunks(std::string_view script, std::size_t splitEvery) {
    std::vector<TFakeChunk> chunks;
    std::string pending;
    auto flush = [&] {
        if (pending.empty())
            return;
        if (splitEvery == 0) {
            chunks.push_back({pending, false});
        } else {
            for (std::size_t i = 0; i < pending.size(); i += splitEvery)
                chunks.push_back({pending.substr(i, splitEvery), false});
        }
        pending.clear();
    };
    for (const TScriptStep& s : ParseScript(script)) {
        switch (s.kind) {
        case TScriptStep::Server:
            pending += s.text + "\r\n";
            break;
        case TScriptStep::Client:
        case TScriptStep::Tls:
            flush();
            break;
        case TScriptStep::Wait:
            flush();
            // An empty chunk marked quiet: it ends a WaitReadable with nothing while a read skips
            // past it.
            chunks.push_back({{}, false, true});
            break;
        case TScriptStep::Close:
            flush();
            // Steps after close are ignored; with no chunks left, the stream reports a closed
            // connection.
            return chunks;
        case TScriptStep::Stall:
            flush();
            // The stall chunk is always the last one; a read that reaches it gets a time-out.
            chunks.push_back({{}, true});
            return chunks;
        }
    }
    // Server lines at the end of the script, with no client step after them, still go out as a
    // final chunk.
    flush();
    return chunks;
}
