#include "reading/MessagePrinting.h"

#include "core/FileUtils.h"
#include "ui/LangText.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <algorithm>

namespace {

QFont TahomaFont(qreal points, bool bold) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The viewer's text styles "Normal text", "Heading" and "Subheading".
QFont NormalTextFont() {
    return TahomaFont(9, false);
}

QTextCharFormat CharFormat(const QFont& font) {
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(Qt::black);
    return format;
}

QTextBlockFormat LineFormat() {
    QTextBlockFormat format;
    format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                       QTextLength(QTextLength::PercentageLength, 100));
    return format;
}

// Paragraph style "ForSubj".
QTextBlockFormat SubjectFormat() {
    QTextBlockFormat format;
    format.setLeftMargin(8);
    format.setTopMargin(8);
    format.setBottomMargin(8);
    return format;
}

QTextTableFormat HeaderTableFormat() {
    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setPadding(0);
    // Seven pixels between the (invisible) table border and the cells
    // horizontally, none vertically.
    format.setLeftMargin(7);
    format.setRightMargin(7);
    format.setTopMargin(0);
    format.setBottomMargin(0);
    format.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::VariableLength, 0)});
    return format;
}

// The viewer's pictures live in its own document (or come through its
// browser); the copy gets every one it shows.
void CopyImages(const QTextDocument& from, QTextDocument& to) {
    for (QTextBlock block = from.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QUrl name(format.toImageFormat().name());
            if (to.resource(QTextDocument::ImageResource, name).isValid())
                continue;
            const QVariant image = from.resource(QTextDocument::ImageResource, name);
            if (image.isValid())
                to.addResource(QTextDocument::ImageResource, name, image);
        }
    }
}

// Qt's layout scales vertical block margins and list indents from screen
// pixels to the printer's resolution, but leaves left and right margins and
// first-line indents in device pixels, where they all but vanish. They are
// scaled here, from the values the document was built with (kept in the
// block format, so a second layout does not scale twice).
constexpr int kScreenLeftMargin = QTextFormat::UserProperty + 0x4F01;
constexpr int kScreenRightMargin = QTextFormat::UserProperty + 0x4F02;
constexpr int kScreenTextIndent = QTextFormat::UserProperty + 0x4F03;

void ScaleBlockIndents(QTextDocument& document, qreal factor) {
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!format.hasProperty(kScreenLeftMargin)) {
            if (format.leftMargin() == 0 && format.rightMargin() == 0 && format.textIndent() == 0)
                continue;
            format.setProperty(kScreenLeftMargin, format.leftMargin());
            format.setProperty(kScreenRightMargin, format.rightMargin());
            format.setProperty(kScreenTextIndent, format.textIndent());
        }
        format.setLeftMargin(format.doubleProperty(kScreenLeftMargin) * factor);
        format.setRightMargin(format.doubleProperty(kScreenRightMargin) * factor);
        format.setTextIndent(format.doubleProperty(kScreenTextIndent) * factor);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
}

// The page less its margins, in the printer's device pixels, in the
// coordinates of a full-page painter.
QRect PrintArea(const QPrinter& printer) {
    const QPageLayout layout = printer.pageLayout();
    const int resolution = printer.resolution();
    return layout.fullRectPixels(resolution).marginsRemoved(layout.marginsPixels(resolution));
}

void DrawPage(QPainter& painter, QTextDocument& document, const QRect& area, int page,
              int pageCount, const QPrinter& printer) {
    painter.save();
    const QRectF view(0, qreal(page - 1) * area.height(), area.width(), area.height());
    painter.translate(area.left(), area.top() - view.top());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
    painter.restore();

    // The number ends at the right edge of the print area, ten (screen)
    // pixels above it, inside the top margin.
    painter.save();
    const QFont font = NormalTextFont();
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetricsF metrics(font, &printer);
    const QString text = PageNumberText(page, pageCount);
    const qreal gap = 10.0 * printer.logicalDpiY() / 96.0;
    const qreal x = area.left() + area.width() - metrics.horizontalAdvance(text);
    const qreal top = area.top() - metrics.height() - gap;
    painter.drawText(QPointF(x, top + metrics.ascent()), text);
    painter.restore();
}

} // namespace

std::unique_ptr<QTextDocument> BuildPrintDocument(const QTextDocument& body,
                                                  const std::vector<TPrintHeaderRow>& rows,
                                                  const QString& subject) {
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(body.defaultFont());
    document->setDocumentMargin(0);
    const QTextCharFormat normal = CharFormat(NormalTextFont());
    QTextCursor cursor(document.get());
    if (!rows.empty()) {
        cursor.setBlockFormat(LineFormat());
        cursor.setBlockCharFormat(normal);
        const QTextCharFormat heading = CharFormat(TahomaFont(12, true));
        cursor.insertBlock(SubjectFormat(), heading);
        cursor.insertText(subject, heading);
        QTextTable* table =
            cursor.insertTable(static_cast<int>(rows.size()), 2, HeaderTableFormat());
        const QTextCharFormat subheading = CharFormat(TahomaFont(9, true));
        for (int j = 0; j < static_cast<int>(rows.size()); ++j) {
            const TPrintHeaderRow& row = rows[static_cast<size_t>(j)];
            QTextCursor label = table->cellAt(j, 0).firstCursorPosition();
            label.setBlockCharFormat(subheading);
            label.insertText(row.Label, subheading);
            QTextCursor value = table->cellAt(j, 1).firstCursorPosition();
            value.setBlockCharFormat(normal);
            value.insertText(row.Value, normal);
        }
        // The block that closes the table is laid out beside its last cell;
        // the line needs a block of its own below it.
        cursor = document->rootFrame()->lastCursorPosition();
        cursor.insertBlock(LineFormat(), normal);
        for (int i = 0; i < 3; ++i)
            cursor.insertBlock(QTextBlockFormat(), normal);
        cursor.insertBlock(QTextBlockFormat(), normal);
    }
    cursor.insertFragment(QTextDocumentFragment(&body));
    CopyImages(body, *document);
    return document;
}

QString PrintJobTitle(const QString& subject) {
    QString title = QStringLiteral("Ostrel message: ") + subject;
    if (title.size() > 50) {
        // Never half a character: a pair of surrogates stays whole.
        qsizetype cut = 50;
        if (title.at(cut - 1).isHighSurrogate())
            --cut;
        title = title.left(cut) + QStringLiteral("...");
    }
    return title;
}

QString PageNumberText(int page, int pageCount) {
    return LangText(QStringLiteral("Print"), QStringLiteral("Pages1")) + u' ' +
           QString::number(page) + u' ' +
           LangText(QStringLiteral("Print"), QStringLiteral("Pages2")) + u' ' +
           QString::number(pageCount);
}

void SetUpMessagePrinter(QPrinter& printer) {
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
}

int LayOutForPrinter(QTextDocument& document, QPrinter& printer) {
    ScaleBlockIndents(document, printer.logicalDpiX() / 96.0);
    document.documentLayout()->setPaintDevice(&printer);
    document.setPageSize(PrintArea(printer).size());
    document.markContentsDirty(0, document.characterCount());
    return document.pageCount();
}

bool PrintDocumentPages(QTextDocument& document, QPrinter& printer, int fromPage, int toPage) {
    const int pageCount = LayOutForPrinter(document, printer);
    fromPage = std::max(fromPage, 1);
    toPage = std::min(toPage, pageCount);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect area = PrintArea(printer);
    // Copies the printer can't make itself are printed one by one: whole
    // documents in turn when collated, each page repeated otherwise.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(printer.copyCount(), 1);
    const bool collate = printer.collateCopies();
    bool first = true;
    auto print = [&](int page) {
        if (!first)
            printer.newPage();
        first = false;
        DrawPage(painter, document, area, page, pageCount, printer);
    };
    for (int outer = 0; outer < (collate ? copies : 1); ++outer)
        for (int page = fromPage; page <= toPage; ++page)
            for (int inner = 0; inner < (collate ? 1 : copies); ++inner)
                print(page);
    return painter.end();
}

void PrintMessage(QWidget* owner, const QTextDocument& body,
                  const std::vector<TPrintHeaderRow>& rows, const QString& subject,
                  const std::u16string& messageFile) {
    if (!FileExistsW(messageFile) || body.isEmpty())
        return;
    std::unique_ptr<QTextDocument> document = BuildPrintDocument(body, rows, subject);
    QPrinter printer(QPrinter::HighResolution);
    SetUpMessagePrinter(printer);
    int pageCount = LayOutForPrinter(*document, printer);
    QPrintDialog dialog(&printer, owner);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintToFile |
                      QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(1, pageCount);
    dialog.setFromTo(1, pageCount);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printer.setDocName(PrintJobTitle(subject));
    // The chosen printer or paper may differ from the one laid out for.
    pageCount = LayOutForPrinter(*document, printer);
    int fromPage = 1;
    int toPage = pageCount;
    if (printer.printRange() == QPrinter::PageRange) {
        fromPage = printer.fromPage();
        toPage = printer.toPage();
    }
    PrintDocumentPages(*document, printer, fromPage, toPage);
}
