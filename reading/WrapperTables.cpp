/*
 * Rewrites HTML so that a table with just one row holding one cell, and drawing nothing of its
 * own, becomes a div around the cell's content. One pass over the tags keeps a stack of open
 * tables, and each tag inside a table updates the innermost one. A table's closing tag then
 * decides, from the counts and the plain flag, whether to record replacements. The replacements
 * are sorted and spliced into a copy of the text.
 */
#include "reading/WrapperTables.h"

#include "reading/HtmlScan.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace {

// The text from Begin up to End is replaced by With.
struct TReplacement {
    std::size_t Begin;
    std::size_t End;
    std::u16string_view With;
};

struct TOpenTable {
    std::size_t OpenBegin = 0;
    std::size_t OpenEnd = 0;
    // The table's own row, cell and section tags, dropped with it.
    std::vector<std::pair<std::size_t, std::size_t>> OwnTags;
    // Counts of the start tags of rows and of cells.
    int Rows = 0;
    int Cells = 0;
    // True after a cell's start tag, until its end tag or the next row or section tag; text and
    // other tags are allowed only then.
    bool InCell = false;
    // Cleared by any attribute, tag or text that the view would show differently from a div.
    bool Plain = true;
};

bool IsIn(std::u16string_view value, std::initializer_list<std::u16string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Only these exact strings count, so "5" or "2px" make the table count as drawing something.
bool IsSmallSpacing(std::u16string_view value) {
    return IsIn(value, {u"0", u"1", u"2", u"3", u"4"});
}

bool IsNeutral(std::u16string_view name) {
    return IsIn(name, {u"class", u"id"});
}

// Whether the start tag's attributes draw nothing that the text would lose
// outside the table.
bool TablePlain(std::u16string_view tag) {
    // The width is read first because whether align is plain depends on it, in whatever order the
    // attributes come; with several widths, the last one counts. Example: width="100%"
    // align="center" is plain, align="center" alone is not, and bgcolor makes any table not plain.
    const auto attributes = TagAttributes(tag);
    bool fullWidth = false;
    for (const auto& [name, value] : attributes)
        if (name == u"width")
            fullWidth = value == u"100%";
    for (const auto& [name, value] : attributes) {
        const bool plain =
            IsNeutral(name) || IsIn(name, {u"role", u"summary"}) ||
            (name == u"width" && fullWidth) || (name == u"border" && value == u"0") ||
            (IsIn(name, {u"cellpadding", u"cellspacing"}) && IsSmallSpacing(value)) ||
            // A table as wide as the page has nowhere to move.
            (name == u"align" && (fullWidth || value == u"left"));
        if (!plain)
            return false;
    }
    return true;
}

bool RowPlain(std::u16string_view tag) {
    for (const auto& [name, value] : TagAttributes(tag))
        if (!IsNeutral(name) && name != u"valign" && !(name == u"align" && value == u"left"))
            return false;
    return true;
}

bool CellPlain(std::u16string_view tag) {
    for (const auto& [name, value] : TagAttributes(tag))
        if (!IsNeutral(name) && name != u"valign" && !(name == u"align" && value == u"left") &&
            !(name == u"width" && value == u"100%"))
            return false;
    return true;
}

bool SectionPlain(std::u16string_view tag) {
    for (const auto& [name, value] : TagAttributes(tag))
        if (!IsNeutral(name))
            return false;
    return true;
}

bool HasText(std::u16string_view text) {
    return text.find_first_not_of(u" \t\r\n\f") != std::u16string_view::npos;
}

// Example: <table><tr><td>Hi</td></tr></table> becomes <div>Hi</div>, with its row and cell tags
// replaced by nothing.
void Close(const TOpenTable& table, const THtmlTag& tag, std::vector<TReplacement>& replacements) {
    if (!table.Plain || table.Rows != 1 || table.Cells != 1)
        return;
    // A block, so the text around the table stays apart from the cell's.
    replacements.push_back({table.OpenBegin, table.OpenEnd, u"<div>"});
    for (const auto& [begin, end] : table.OwnTags)
        replacements.push_back({begin, end, u""});
    replacements.push_back({tag.Begin, tag.TagEnd, u"</div>"});
}

void Take(TOpenTable& table, const THtmlTag& tag, std::u16string_view text) {
    const std::u16string_view name = tag.Name;
    if (IsIn(name, {u"tr", u"td", u"tbody", u"thead", u"tfoot"}))
        table.OwnTags.emplace_back(tag.Begin, tag.TagEnd);
    if (name == u"td") {
        table.InCell = !tag.Closing;
        if (!tag.Closing) {
            ++table.Cells;
            // A cell that starts before any row makes the table not plain.
            table.Plain = table.Plain && table.Rows > 0 && CellPlain(text);
        }
    } else if (name == u"tr") {
        table.InCell = false;
        if (!tag.Closing) {
            ++table.Rows;
            table.Plain = table.Plain && RowPlain(text);
        }
    } else if (IsIn(name, {u"tbody", u"thead", u"tfoot"})) {
        table.InCell = false;
        table.Plain = table.Plain && (tag.Closing || SectionPlain(text));
    } else if (IsIn(name, {u"th", u"caption", u"colgroup", u"col"})) {
        table.Plain = false;
    } else if (!table.InCell && !tag.Comment) {
        // Anything else between the rows is moved out of the table by the
        // view; such a table is left to it.
        table.Plain = false;
    }
}

} // namespace

std::u16string UnwrapPlainCellTables(std::u16string_view html) {
    std::vector<TOpenTable> open;
    std::vector<TReplacement> replacements;
    std::size_t textFrom = 0;
    ScanHtmlTags(html, [&](const THtmlTag& tag) {
        // Text other than whitespace between the previous tag and this one, when it lies outside a
        // cell of the innermost table, keeps that table as it is.
        if (!open.empty() && !open.back().InCell &&
            HasText(html.substr(textFrom, tag.Begin - textFrom)))
            open.back().Plain = false;
        textFrom = tag.End;
        const std::u16string_view text = html.substr(tag.Begin, tag.TagEnd - tag.Begin);
        if (tag.Name == u"table" && !tag.Closing) {
            // A table nested outside a cell keeps its outer table. Inside a cell it leaves the
            // outer table alone, since the nested table's own tags go to the nested table.
            if (!open.empty() && !open.back().InCell)
                open.back().Plain = false;
            TOpenTable table;
            table.OpenBegin = tag.Begin;
            table.OpenEnd = tag.TagEnd;
            table.Plain = TablePlain(text);
            open.push_back(std::move(table));
        } else if (tag.Name == u"table") {
            // A closing table tag with no open table is ignored.
            if (open.empty())
                return;
            Close(open.back(), tag, replacements);
            open.pop_back();
        } else if (!open.empty()) {
            Take(open.back(), tag, text);
        }
    });
    if (replacements.empty())
        return std::u16string(html);
    // Each tag belongs to one table, so the ranges never overlap, and sorting by start is enough
    // to copy the text between them in order.
    std::sort(replacements.begin(), replacements.end(),
              [](const TReplacement& a, const TReplacement& b) { return a.Begin < b.Begin; });
    std::u16string out;
    out.reserve(html.size());
    std::size_t copied = 0;
    for (const TReplacement& r : replacements) {
        out.append(html.substr(copied, r.Begin - copied));
        out.append(r.With);
        copied = r.End;
    }
    out.append(html.substr(copied));
    return out;
}
