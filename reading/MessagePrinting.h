#pragma once
// Printing the viewer's message: a header block (a line, the subject as a
// heading, the labelled header rows in a two-column table, a line, three
// empty paragraphs) followed by a copy of the viewer's document, every page
// numbered "Page n of m" above the top right corner of the print area.
// Main thread only.

#include <QString>
#include <memory>
#include <string>
#include <vector>

class QPrinter;
class QTextDocument;
class QWidget;

struct TPrintHeaderRow {
    QString Label;
    QString Value;
};

// Asks with the print dialog (pages 1 to the page count) and prints. Does
// nothing when the message file is missing or the document is empty.
void PrintMessage(QWidget* owner, const QTextDocument& body,
                  const std::vector<TPrintHeaderRow>& rows, const QString& subject,
                  const std::u16string& messageFile);

// The document that is printed. No rows: no header block at all, only the
// copy of `body` (its pictures included).
std::unique_ptr<QTextDocument> BuildPrintDocument(const QTextDocument& body,
                                                  const std::vector<TPrintHeaderRow>& rows,
                                                  const QString& subject);

// "Ostrel message: " + subject, cut to 50 characters with "..." appended
// when longer.
QString PrintJobTitle(const QString& subject);
// "Page 3 of 7" in the words of the language file.
QString PageNumberText(int page, int pageCount);

// Gives the printer 20 mm margins on every side and lets the page's margins
// be painted, where the page numbers go.
void SetUpMessagePrinter(QPrinter& printer);
// Lays `document` out for the printer's print area (the page less its
// margins) and returns the number of pages.
int LayOutForPrinter(QTextDocument& document, QPrinter& printer);
// Prints pages fromPage..toPage (1-based, clamped to the document) with the
// printer's copies and collation, each with its page number. False when the
// printer could not be started.
bool PrintDocumentPages(QTextDocument& document, QPrinter& printer, int fromPage, int toPage);
