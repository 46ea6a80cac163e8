#pragma once
// What the feed benchmarks share: an RSS 2.0 document of many items of
// realistic size, and a task host that ignores what it is told.

#include "online/TaskHost.h"

#include <string>

namespace {

// `items` items; `tag` makes their texts (and so their identities) differ
// from another document's.
inline std::string MakeFeedBytes(int items, const std::string& tag = "") {
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\">"
                    "<channel><title>Bench channel</title><link>http://example.org/</link>\n";
    for (int i = 0; i < items; ++i) {
        const std::string n = tag + std::to_string(i);
        s += "<item><title>Item " + n + " заголовок</title><link>http://example.org/items/" + n +
             "</link><description><![CDATA[<p>Paragraph of item " + n +
             " with <b>markup</b> and some text to make it the size of a real summary, "
             "about two hundred bytes long, as feeds usually carry.</p>]]></description>"
             "<comments>http://example.org/items/" +
             n + "#comments</comments><author>author" + n +
             "@example.org</author><pubDate>Tue, 15 Jan 2008 10:30:00 +0000</pubDate>"
             "</item>\n";
    }
    s += "</channel></rss>\n";
    return s;
}

class QuietHost : public TaskHost {
public:
    bool AskPasswordFor(int32_t, char, TAcnt&) override { return false; }
    void Post(TTaskEvent) override {}
    void Step(TQueueStep) override {}
};

} // namespace
