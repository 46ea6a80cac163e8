#pragma once
// Server dialogues written as text, one step a line:
//   S: <line>   the server sends the line (CR LF added)
//   C: <line>   the client is expected to send the line
//   close       the server ends the connection
//   stall       the server stops answering (the connection stays open)
//   tls         the server starts TLS (after its go-ahead to STLS/STARTTLS)
//   wait <ms>   the server sends what it has and waits that long (at most
//               10 s) before its next step, or ends when the client goes away
// Blank lines and lines starting with "#" are skipped.

#include "support/FakeLineStream.h"

#include <string>
#include <string_view>
#include <vector>

struct TScriptStep {
    enum Kind { Server, Client, Close, Stall, Tls, Wait } kind;
    std::string text;
    // Wait: milliseconds.
    int waitMs = 0;
};

std::vector<TScriptStep> ParseScript(std::string_view script);

// The lines the client should write, in order, with "[TLS]" at each tls step.
std::vector<std::string> ExpectedClientLines(std::string_view script);

// Fake stream chunks for the script: the server lines between two client
// steps form one chunk, a wait step a quiet chunk; with splitEvery > 0 every chunk is cut into
// pieces of that many bytes (replies split across reads).
std::vector<TFakeChunk> ScriptChunks(std::string_view script, std::size_t splitEvery = 0);
