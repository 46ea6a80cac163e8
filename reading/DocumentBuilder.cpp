#include "reading/DocumentBuilder.h"

#include "reading/HtmlNesting.h"
#include "reading/PlainTextLinks.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextLength>

namespace {

QFont Tahoma(int points) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(points);
    return f;
}

// Fixed-pitch text of HTML (Courier New 10 pt) and its links (blue,
// underlined); everything else takes the document's default font.
const char* const HtmlStyleSheet =
    "pre, tt, code, kbd, samp { font-family: 'Courier New'; font-size: 10pt; }"
    "a[href] { color: #0000ff; text-decoration: underline; }";

} // namespace

TDocumentBuilder::TDocumentBuilder(QTextDocument& document)
    : document_(document), cursor_(&document) {
    document_.setDefaultFont(Tahoma(12));
    document_.setDefaultStyleSheet(QString::fromLatin1(HtmlStyleSheet));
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
    if (!empty_)
        cursor_.insertBlock(format, TextFormat());
    else
        cursor_.setBlockFormat(format);
    empty_ = false;
}

void TDocumentBuilder::AddPlainText(const std::u16string& text) {
    const QTextCharFormat plain = TextFormat();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        const std::u16string_view line(text.data() + start, end - start);
        NextBlock(QTextBlockFormat());
        cursor_.setBlockCharFormat(plain);
        for (const TTextRun& run : SplitLinks(line)) {
            const QString piece =
                QString::fromUtf16(line.data() + run.Start, static_cast<qsizetype>(run.Length));
            cursor_.insertText(piece, run.Link ? LinkFormat(piece) : plain);
        }
        start = end + 1;
    }
}

void TDocumentBuilder::AddHtml(const std::u16string& html) {
    const QString capped = QString::fromStdU16String(CapTableNesting(html));
    if (empty_) {
        // The document's own import: the fragment route costs a second copy.
        document_.setHtml(capped);
        cursor_ = QTextCursor(&document_);
        cursor_.movePosition(QTextCursor::End);
    } else {
        NextBlock(QTextBlockFormat());
        cursor_.insertHtml(capped);
    }
    empty_ = false;
}

void TDocumentBuilder::AddPicture(const QImage& picture, const QString& name) {
    QTextBlockFormat line;
    line.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                     QTextLength(QTextLength::PercentageLength, 100));
    NextBlock(line);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    NextBlock(centred);
    document_.addResource(QTextDocument::ImageResource, QUrl(name), picture);
    QTextImageFormat image;
    image.setName(name);
    cursor_.insertImage(image);
}
