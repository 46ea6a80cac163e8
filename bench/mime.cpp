// Loading a large stored message through TMimeMessage (parse, walk every
// part, decode every file) against GMime alone on the same bytes: its parse
// (the floor) and its parse plus decoding every part (what any reader must do).
#include "bench/BenchRatios.h"
#include "bench/LargeAttachments.h"
#include "message/MimeMessage.h"

#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// About 10 MB: an HTML body and five attachments of 1.5 MB each.
const std::string& LargeMessage() {
    static const std::string message = [] {
        std::string m = "From: a@example.org\r\nTo: b@example.org\r\nSubject: large\r\n"
                        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                        "--b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n";
        for (int i = 0; i < 2000; ++i)
            m += "<p>A line of the message body, number " + std::to_string(i) + ".</p>\r\n";
        m += FiveLargeAttachmentParts();
        return m + "--b--\r\n";
    }();
    return message;
}

GMimeMessage* GMimeParse(const std::string& bytes) {
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    return message;
}

void DecodeAll(GMimeObject* parent, GMimeObject* part, gpointer total) {
    (void)parent;
    if (!GMIME_IS_PART(part))
        return;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (!content)
        return;
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, out);
    *static_cast<std::size_t*>(total) +=
        g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out))->len;
    g_object_unref(out);
}

void BM_GMimeParse(benchmark::State& state) {
    const std::string& bytes = LargeMessage();
    for (auto _ : state) {
        GMimeMessage* m = GMimeParse(bytes);
        benchmark::DoNotOptimize(m);
        g_object_unref(m);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_GMimeParseAndDecode(benchmark::State& state) {
    const std::string& bytes = LargeMessage();
    for (auto _ : state) {
        GMimeMessage* m = GMimeParse(bytes);
        std::size_t total = 0;
        g_mime_message_foreach(m, DecodeAll, &total);
        benchmark::DoNotOptimize(total);
        g_object_unref(m);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_MimeMessageLoad(benchmark::State& state) {
    const std::string& bytes = LargeMessage();
    for (auto _ : state) {
        TMimeMessage m;
        m.LoadFromString(bytes);
        std::size_t total = 0;
        for (const TMimePart& p : m.Parts())
            total += p.Content.size() + p.Lines.size() + p.FileName.size();
        if (m.Parts().size() != 6)
            state.SkipWithError("wrong part count");
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_GMimeParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GMimeParseAndDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MimeMessageLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    g_mime_init();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("message: %zu bytes, 5 attachments\n", LargeMessage().size());
    if (const auto r = reporter.Ratio("BM_MimeMessageLoad", "BM_GMimeParse", TBenchClock::Cpu))
        std::printf("ratio TMimeMessage load / GMime parse (floor): %.2f\n", *r);
    if (const auto r =
            reporter.Ratio("BM_MimeMessageLoad", "BM_GMimeParseAndDecode", TBenchClock::Cpu))
        std::printf("ratio TMimeMessage load / GMime parse + decode: %.2f\n", *r);
    benchmark::Shutdown();
    return 0;
}
