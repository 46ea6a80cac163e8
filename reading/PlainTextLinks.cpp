#include "reading/PlainTextLinks.h"

#include <algorithm>
#include <array>

namespace {

// Tried in this order; the first one found in a piece cuts it.
constexpr std::array<std::u16string_view, 5> Markers = {u"@", u"https://", u"http://", u"ftp://",
                                                        u"www."};

// Where each marker occurs in the line, so that every piece asks for its
// first occurrence by a binary search instead of scanning again.
struct TOccurrences {
    std::array<std::vector<std::size_t>, Markers.size()> At;

    explicit TOccurrences(std::u16string_view line) {
        for (std::size_t m = 0; m < Markers.size(); ++m)
            for (std::size_t p = line.find(Markers[m]); p != std::u16string_view::npos;
                 p = line.find(Markers[m], p + 1))
                At[m].push_back(p);
    }

    // First occurrence of marker m lying wholly inside [from, to).
    std::size_t First(std::size_t m, std::size_t from, std::size_t to) const {
        auto it = std::lower_bound(At[m].begin(), At[m].end(), from);
        if (it == At[m].end() || *it + Markers[m].size() > to)
            return std::u16string_view::npos;
        return *it;
    }
};

struct TPiece {
    std::size_t From;
    std::size_t To;
    bool Link;
};

void AddPlain(std::vector<TTextRun>& runs, std::size_t start, std::size_t length) {
    if (length == 0)
        return;
    if (!runs.empty() && !runs.back().Link && runs.back().Start + runs.back().Length == start) {
        runs.back().Length += length;
        return;
    }
    runs.push_back({start, length, false});
}

} // namespace

bool IsLinkSeparator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u' ' ||
           std::u16string_view(u"!\"#$%&'()*/:<>?[\\]{|}").find(c) != std::u16string_view::npos;
}

bool IsLinkEnding(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u' ' ||
           std::u16string_view(u"!\"'*<>[\\]{|}").find(c) != std::u16string_view::npos;
}

std::vector<TTextRun> SplitLinks(std::u16string_view line) {
    std::vector<TTextRun> runs;
    if (line.empty())
        return runs;
    const TOccurrences occurrences(line);
    // Pieces still to go, the next one on top: a cut puts the text after the
    // link below the link, and the link below the text before it.
    std::vector<TPiece> pending{{0, line.size(), false}};
    while (!pending.empty()) {
        const TPiece piece = pending.back();
        pending.pop_back();
        if (piece.Link) {
            runs.push_back({piece.From, piece.To - piece.From, true});
            continue;
        }
        std::size_t linkStart = std::u16string_view::npos;
        for (std::size_t m = 0; m < Markers.size() && linkStart == std::u16string_view::npos; ++m) {
            const std::size_t p = occurrences.First(m, piece.From, piece.To);
            if (p == std::u16string_view::npos)
                continue;
            linkStart = p;
            if (m == 0)
                while (linkStart > piece.From && !IsLinkSeparator(line[linkStart - 1]))
                    --linkStart;
        }
        if (linkStart == std::u16string_view::npos) {
            AddPlain(runs, piece.From, piece.To - piece.From);
            continue;
        }
        // A link starts on a character that ends no link, so it is never
        // empty and every piece pushed is shorter than the one cut.
        std::size_t linkEnd = linkStart + 1;
        while (linkEnd < piece.To && !IsLinkEnding(line[linkEnd]))
            ++linkEnd;
        if (linkEnd < piece.To)
            pending.push_back({linkEnd, piece.To, false});
        pending.push_back({linkStart, linkEnd, true});
        if (linkStart > piece.From)
            pending.push_back({piece.From, linkStart, false});
    }
    return runs;
}
