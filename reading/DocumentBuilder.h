#pragma once
// Builds a viewer's document piece by piece, in the order the message gives
// them: plain text as paragraphs with its links made clickable, HTML through
// the document's HTML import (nesting kept within what the view lays out),
// and attached pictures, each under a horizontal line and centred. Main
// thread (the document's thread).

#include <QImage>
#include <QTextCharFormat>
#include <QTextCursor>
#include <string>

class QTextDocument;

class TDocumentBuilder {
public:
    // Sets the document's fonts and style sheet; the document should be empty.
    explicit TDocumentBuilder(QTextDocument& document);

    void AddPlainText(const std::u16string& text);
    void AddHtml(const std::u16string& html);
    void AddPicture(const QImage& picture, const QString& name);

    // Plain text: Tahoma 9 pt, black; links: the same, underlined, blue.
    static QTextCharFormat TextFormat();
    static QTextCharFormat LinkFormat(const QString& target);

private:
    // A new paragraph unless the document is still empty.
    void NextBlock(const QTextBlockFormat& format);

    QTextDocument& document_;
    QTextCursor cursor_;
    bool empty_ = true;
};
