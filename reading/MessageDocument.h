#pragma once
// The document of a message viewer. Received HTML is hostile: every picture
// and style sheet it names reaches the document through loadResource here,
// which answers only from the message's own parts (by content ID, with or
// without "cid:" and angle brackets, or by content location) or with a
// placeholder, and notes web addresses for the picture loader. It never reads
// a file, whatever the name ("/dev/zero", "file:///etc/passwd", a relative
// path), and never opens a connection. Main thread (the document's thread).

#include "message/MimeMessage.h"
#include "reading/PictureMemory.h"

#include <QImage>
#include <QSet>
#include <QTextDocument>
#include <functional>
#include <memory>

class TMessageDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit TMessageDocument(std::shared_ptr<const TMimeMessage> message,
                              QObject* parent = nullptr);

    // Called with each "http://" or "https://" picture source that the
    // message's parts do not answer, in the order they are asked for.
    std::function<void(const QString& source)> RemotePictureWanted;

    // Gives every picture that no part answers a placeholder of the size the
    // document asks for it (placeholders asked for earlier have no size).
    // Called once the document is built.
    void SizePlaceholders();

    // Shows `picture` wherever the document has a placeholder for the web
    // address `address` and lays out again only the places it is shown at.
    // False when the document shows no such placeholder.
    bool ShowDownloadedPicture(const QString& address, const QImage& picture);

    // The picture a source names among the message's parts; null when none.
    QImage PartPictureFor(const QString& source) const;
    // White, with a dotted border along its edge; sizes are kept sane.
    static QImage Placeholder(QSize size);
    // The size of a placeholder that nobody asked a size for.
    static constexpr QSize DefaultPlaceholderSize{20, 20};

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QImage PictureFor(const QString& source, QSize requested);

    std::shared_ptr<const TMimeMessage> message_;
    // Sources answered with a placeholder.
    QSet<QString> placeholders_;
    // The pictures of the message shown before reuse their memory.
    TPictureMemoryHold pictureMemory_;
};

// One pair of single quotes around a picture source, then a leading "cid:"
// (any case), removed.
QString PictureSourceKey(const QString& source);
