// The header reader of the checks against GMime's parse of the same bytes
// (the floor: a well-kept C parser), and the reader on very long input at
// two sizes, whose time ratio shows whether it stays linear.
#include "bench/BenchRatios.h"
#include "core/CodePage.h"
#include "message/EncodedWords.h"
#include "message/MyMessage.h"

#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Header block with folded lines, encoded words and many extension fields, ending in a blank line
// and a short body. It is fed to both parsers.
const char* const kTypicalHeader =
    "Return-Path: <news@shop.example>\r\n"
    "Delivered-To: ivan@mail.example\r\n"
    "Received: from mx2.shop.example (mx2.shop.example [192.0.2.25])\r\n"
    "\tby mail.example (Postfix) with ESMTPS id 4F2C81A0B3\r\n"
    "\tfor <ivan@mail.example>; Tue, 15 Jan 2008 07:30:05 +0000 (UTC)\r\n"
    "Received: from app1.shop.example (localhost [127.0.0.1])\r\n"
    "\tby mx2.shop.example with ESMTP id m0F7U2xq012345;\r\n"
    "\tTue, 15 Jan 2008 07:30:02 +0000\r\n"
    "Received: from web (web.shop.example [10.0.0.7]) by app1.shop.example;\r\n"
    "\tTue, 15 Jan 2008 07:30:01 +0000\r\n"
    "Authentication-Results: mail.example; dkim=pass header.d=shop.example;\r\n"
    "\tspf=pass smtp.mailfrom=news@shop.example\r\n"
    "Received-SPF: pass (mail.example: domain of news@shop.example designates 192.0.2.25)\r\n"
    "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=shop.example; s=s1;\r\n"
    "\th=from:to:subject:date:message-id; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n"
    "\tb=dzdVyOfAKCdLXdJOc9G2q8LoXSlEniSbav+yuU4zGeeruD00lszZVoG4ZHRNiYzR\r\n"
    "Message-ID: <20080115073002.12345@app1.shop.example>\r\n"
    "Date: Tue, 15 Jan 2008 10:30:00 +0300\r\n"
    "From: =?utf-8?B?0JzQsNCz0LDQt9C40L0=?= <news@shop.example>\r\n"
    "Sender: bounces@shop.example\r\n"
    "To: =?utf-8?B?0JjQstCw0L0g0J/QtdGC0YDQvtCy?= <ivan@mail.example>,\r\n"
    " \"Maria\" <maria@mail.example>, petr@mail.example\r\n"
    "Cc: boss@mail.example, \"Office\" <office@mail.example>\r\n"
    "Reply-To: support@shop.example\r\n"
    "Subject: =?utf-8?B?0KHQutC40LTQutC4INC90LXQtNC10LvQuA==?=\r\n"
    "Organization: Shop Example Ltd.\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/alternative;\r\n"
    "\tboundary=\"----=_Part_1_2008\"\r\n"
    "X-Mailer: ShopMailer 3.1\r\n"
    "X-Priority: 3\r\n"
    "X-MSMail-Priority: Normal\r\n"
    "X-Campaign: 2008-01-winter-sale\r\n"
    "X-Spam-Status: No, score=-2.6 required=5.0 tests=BAYES_00,DKIM_SIGNED\r\n"
    "X-Spam-Score: -2.6\r\n"
    "X-Spam-Level: \r\n"
    "X-Original-To: ivan@mail.example\r\n"
    "List-Id: <news.shop.example>\r\n"
    "List-Unsubscribe: <mailto:unsub@shop.example?subject=unsubscribe>,\r\n"
    " <https://shop.example/unsubscribe?id=12345>\r\n"
    "List-Post: NO\r\n"
    "Precedence: bulk\r\n"
    "Auto-Submitted: auto-generated\r\n"
    "Thread-Topic: Winter sale\r\n"
    "Thread-Index: AcZ2M4b5c6d7e8f9g0h1i2j3k4l5m6n7o8p9==\r\n"
    "Importance: normal\r\n"
    "Content-Language: ru-RU\r\n"
    "X-Feedback-ID: 1:2:3:shop\r\n"
    "\r\n"
    "body\r\n";

// Splits on CRLF. The blank line becomes an empty string, and a trailing CRLF adds no final empty
// element: "a\r\n\r\nb\r\n" gives "a", "", "b".
std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        // Steps past the two CRLF bytes. After the last piece, start reaches or passes the size
        // and the loop ends.
        start = end + 2;
    }
    return lines;
}

void BM_HeadersOurs(benchmark::State& state) {
    const std::string bytes = kTypicalHeader;
    // Constructed once; every pass loads into the same object.
    TMyMessage message(true, "Ostrel v2.0");
    for (auto _ : state) {
        // Splitting runs inside the loop, so its cost is timed like GMime's own splitting of the
        // bytes.
        message.LoadHeaders(SplitLines(bytes));
        benchmark::DoNotOptimize(message.Date);
    }
}

void BM_HeadersGMime(benchmark::State& state) {
    const std::string bytes = kTypicalHeader;
    for (auto _ : state) {
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        // The subject, date and sender are read afterwards so the parse has results the benchmark
        // keeps.
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        benchmark::DoNotOptimize(g_mime_message_get_subject(message));
        benchmark::DoNotOptimize(g_mime_message_get_date(message));
        benchmark::DoNotOptimize(g_mime_message_get_from(message));
        // The message, parser and stream are released in reverse order of creation, one reference
        // each.
        g_object_unref(message);
        g_object_unref(parser);
        g_object_unref(stream);
    }
}

// One folded field of state.range(0) bytes.
void BM_LongFoldedField(benchmark::State& state) {
    std::vector<std::string> lines = {"Subject: start"};
    // Each continuation line is a space plus 63 'x', 64 bytes. Lines are added until range(0)
    // bytes are reached, so 1 MB gives 16,384 continuation lines after the "Subject: start" line.
    for (int64_t size = 0; size < state.range(0); size += 64)
        lines.push_back(" " + std::string(63, 'x'));
    TMyMessage message(true, "Ostrel v2.0");
    for (auto _ : state) {
        message.LoadHeaders(lines);
        benchmark::DoNotOptimize(message.Subject.size());
    }
}

// One header line of state.range(0) bytes of encoded words.
void BM_LongEncodedLine(benchmark::State& state) {
    std::string line = "Subject: ";
    // The fixed group of words is appended whole, so the line can pass range(0) by up to one
    // group's length.
    while (static_cast<int64_t>(line.size()) < state.range(0))
        line += "=?utf-8?B?0J/RgNC40LLQtdGC?= =?x?Q?a=3Fb?= =?a ";
    TMyMessage message(true, "Ostrel v2.0");
    for (auto _ : state) {
        message.LoadHeaders({line});
        benchmark::DoNotOptimize(message.Subject.size());
    }
}

// An address list of state.range(0) entries.
void BM_AddressList(benchmark::State& state) {
    std::string line = "To: ";
    // Each entry is a quoted name and an angle-bracket address followed by ", ", including the
    // last entry.
    for (int64_t i = 0; i < state.range(0); ++i)
        line += "\"User " + std::to_string(i) + "\" <u" + std::to_string(i) + "@x.example>, ";
    TMyMessage message(true, "Ostrel v2.0");
    for (auto _ : state) {
        message.LoadHeaders({line});
        // The address count is kept so the list parse is not optimised away.
        benchmark::DoNotOptimize(message.To.Count());
    }
}

// Part names: encoded words of state.range(0) bytes in prefix order.
void BM_PartNameWords(benchmark::State& state) {
    std::string text = "=?UTF-8?Q?u?= ";
    // After the one opening word, the same group is repeated until the text reaches at least
    // range(0) bytes.
    while (static_cast<int64_t>(text.size()) < state.range(0))
        text += "=?WINDOWS-1251?Q?w=E9?= =?ISO-8859-1?B?Y2Fm6Q==?= =?KOI8 ";
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeEncodedWords(text).size());
}

BENCHMARK(BM_HeadersOurs);
BENCHMARK(BM_HeadersGMime);
// Each long-input benchmark runs at two sizes, the second double the first. A reader that scales
// linearly shows a ratio near 2.0 in main.
BENCHMARK(BM_LongFoldedField)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongEncodedLine)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddressList)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartNameWords)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

// Prints the real-time ratio of a to b. If either benchmark did not run, nothing is printed.
void PrintRatio(const RatioReporter& r, const std::string& what, const std::string& a,
                const std::string& b) {
    if (const auto ratio = r.Ratio(a, b, TBenchClock::Real))
        std::printf("%-58s %6.2f\n", what.c_str(), *ratio);
}

} // namespace

int main(int argc, char** argv) {
    SetCodePage("WINDOWS-1252");
    // GMime is initialised before any benchmark that uses it and shut down after all have run.
    g_mime_init();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (time of the first / time of the second):\n");
    PrintRatio(reporter, "40-field header, ours / GMime", "BM_HeadersOurs", "BM_HeadersGMime");
    // 2 << 20 is 2097152 and 1 << 20 is 1048576. These are the arguments the names carry.
    PrintRatio(reporter, "folded field 2 MB / 1 MB (2.0 = linear)", "BM_LongFoldedField/2097152",
               "BM_LongFoldedField/1048576");
    PrintRatio(reporter, "encoded line 2 MB / 1 MB (2.0 = linear)", "BM_LongEncodedLine/2097152",
               "BM_LongEncodedLine/1048576");
    PrintRatio(reporter, "address list 200k / 100k (2.0 = linear)", "BM_AddressList/200000",
               "BM_AddressList/100000");
    PrintRatio(reporter, "part-name words 2 MB / 1 MB (2.0 = linear)", "BM_PartNameWords/2097152",
               "BM_PartNameWords/1048576");
    g_mime_shutdown();
    benchmark::Shutdown();
    return 0;
}
