// The viewer scans received text itself before the document view sees it:
// the links of plain lines, the table nesting of HTML and its one-cell
// wrapper tables. All must end, in time linear in their input, for any text,
// and keep what they are given.
#include "reading/HtmlNesting.h"
#include "reading/PlainTextLinks.h"
#include "reading/WrapperTables.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text[i / 2] = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    std::size_t next = 0;
    for (const TTextRun& run : SplitLinks(text)) {
        if (run.Start != next || run.Length == 0)
            __builtin_trap();
        next += run.Length;
    }
    if (next != text.size())
        __builtin_trap();
    const std::u16string capped = CapTableNesting(text, 2);
    if (capped.size() > text.size())
        __builtin_trap();
    // A table and its cell become one block: at most "<div>" for "<table>".
    if (UnwrapPlainCellTables(text).size() > text.size())
        __builtin_trap();
    return 0;
}
