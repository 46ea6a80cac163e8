/*
 * Builds a viewer's document through a single cursor kept at its end. The flag empty_ tells
 * whether the document's first, already existing paragraph is still unused. Plain text is added
 * line by line, with each run from SplitLinks inserted as text or as a link. HTML is rewritten,
 * then either becomes the whole document or is inserted after what is there, and its fixed-pitch
 * text is then switched to Courier New. Pictures are registered as document resources under their
 * name and inserted as references to that name.
 */
#include "reading/DocumentBuilder.h"

#include "reading/HtmlNesting.h"
#include "reading/PlainTextLinks.h"
#include "reading/WrapperTables.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextLength>

namespace {

// Shaping is skipped where a script reads the same without it (Latin, Greek,
// Cyrillic: kerning and ligatures only), which makes laying out a large
// message several times faster; scripts that need it are still shaped.
QFont Tahoma(int points) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(points);
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

bool IsFixedPitch(const QTextCharFormat& f) {
    if (f.fontFixedPitch())
        return true;
    // A format counts as fixed pitch by its flag, or when its first family starts with "courier"
    // or is "monospace". Later families are not looked at.
    const QStringList families = f.fontFamilies().toStringList();
    return !families.isEmpty() &&
           (families.first().startsWith(u"courier", Qt::CaseInsensitive) ||
            families.first().compare(u"monospace", Qt::CaseInsensitive) == 0);
}

// Fixed-pitch text of HTML (pre, tt, code, ...) in Courier New 10 pt. Done
// on the imported text rather than by a default style sheet, which doubles
// the time of the import of a large body.
void UseFixedPitchFont(QTextDocument& document, int from) {
    QTextCharFormat courier;
    courier.setFontFamilies({QStringLiteral("Courier New")});
    courier.setFontPointSize(10);
    QTextCursor cursor(&document);
    // The walk starts at the block holding `from`, so text added before this piece is not visited
    // again. mergeCharFormat changes only the family and size, keeping bold, colour and links.
    for (QTextBlock block = document.findBlock(from); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !IsFixedPitch(fragment.charFormat()))
                continue;
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(courier);
        }
}

} // namespace

TDocumentBuilder::TDocumentBuilder(QTextDocument& document)
    : document_(document), cursor_(&document) {
    // The 12 pt default applies where imported HTML sets no size of its own. Plain text always
    // carries TextFormat's 9 pt.
    document_.setDefaultFont(Tahoma(12));
    cursor_.movePosition(QTextCursor::End);
}

QTextCharFormat TDocumentBuilder::TextFormat() {
    QTextCharFormat f;
    f.setFont(Tahoma(9));
    f.setForeground(Qt::black);
    return f;
}

QTextCharFormat TDocumentBuilder::LinkFormat(const QString& target) {
    QTextCharFormat f = TextFormat();
    f.setFontUnderline(true);
    f.setForeground(Qt::blue);
    f.setAnchor(true);
    f.setAnchorHref(target);
    return f;
}

void TDocumentBuilder::NextBlock(const QTextBlockFormat& format) {
    // A fresh document already holds one empty paragraph; reusing it keeps a blank line from
    // opening the document.
    if (!empty_)
        cursor_.insertBlock(format, TextFormat());
    else
        cursor_.setBlockFormat(format);
    empty_ = false;
}

void TDocumentBuilder::AddPlainText(const std::u16string& text) {
    const QTextCharFormat plain = TextFormat();
    std::size_t start = 0;
    // Using "<=" makes a trailing newline yield a last empty paragraph, and an empty text yield
    // one. For example, "a\nb\n" gives the blocks "a", "b" and "".
    while (start <= text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string_view line(text.data() + start, end - start);
        NextBlock(QTextBlockFormat());
        // Gives the paragraph itself the plain format, which an empty line has nothing else to
        // take its format from.
        cursor_.setBlockCharFormat(plain);
        for (const TTextRun& run : SplitLinks(line)) {
            const QString piece =
                QString::fromUtf16(line.data() + run.Start, static_cast<qsizetype>(run.Length));
            // A link's target is its own text.
            cursor_.insertText(piece, run.Link ? LinkFormat(piece) : plain);
        }
        start = end + 1;
    }
}

void TDocumentBuilder::AddHtml(const std::u16string& html) {
    const QString capped = QString::fromStdU16String(CapTableNesting(UnwrapPlainCellTables(html)));
    // This is where the new content will start: 0 for a fresh document, otherwise the position
    // just before the document's final paragraph separator.
    const int from = empty_ ? 0 : document_.characterCount() - 1;
    if (empty_) {
        // The document's own import: the fragment route costs a second copy.
        document_.setHtml(capped);
        // setHtml replaces the whole content, so the cursor is rebuilt and moved to the new end.
        cursor_ = QTextCursor(&document_);
        cursor_.movePosition(QTextCursor::End);
    } else {
        NextBlock(QTextBlockFormat());
        cursor_.insertHtml(capped);
    }
    empty_ = false;
    UseFixedPitchFont(document_, from);
    // UseFixedPitchFont worked through its own cursor; moving this one to the end keeps later
    // pieces appended after the HTML.
    cursor_.movePosition(QTextCursor::End);
}

void TDocumentBuilder::AddPicture(const QImage& picture, const QString& name) {
    QTextBlockFormat line;
    // The first block carries a full-width trailing rule; the second, centred block holds the
    // image, so the line sits above the picture.
    line.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                     QTextLength(QTextLength::PercentageLength, 100));
    NextBlock(line);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    NextBlock(centred);
    // The image format names the same URL the resource was registered under, so the document finds
    // the picture among its own resources.
    document_.addResource(QTextDocument::ImageResource, QUrl(name), picture);
    QTextImageFormat image;
    image.setName(name);
    cursor_.insertImage(image);
}
