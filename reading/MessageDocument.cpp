#include "reading/MessageDocument.h"

#include "reading/PartPicture.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QTextBlock>
#include <QTextFragment>
#include <QTextImageFormat>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Each side of a placeholder is kept to this: a crafted size must not make
// the program allocate gigabytes; the view stretches it where asked to.
constexpr int MaxPlaceholderSide = 2048;

bool IsWebAddress(const QString& source) {
    return source.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           source.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The source as the HTML wrote it: the document hands it over as a URL.
QString SourceText(const QUrl& name) {
    return name.toString();
}

} // namespace

QString PictureSourceKey(const QString& source) {
    QString s = source;
    if (s.size() >= 2 && s.startsWith(u'\'') && s.endsWith(u'\''))
        s = s.mid(1, s.size() - 2);
    if (s.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive))
        s = s.mid(4);
    return s;
}

TMessageDocument::TMessageDocument(std::shared_ptr<const TMimeMessage> message, QObject* parent)
    : QTextDocument(parent), message_(std::move(message)) {
    setUndoRedoEnabled(false);
}

QImage TMessageDocument::Placeholder(QSize size) {
    const QSize s(std::clamp(size.width(), 1, MaxPlaceholderSide),
                  std::clamp(size.height(), 1, MaxPlaceholderSide));
    QImage image(s, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    if (s.width() > 1 && s.height() > 1) {
        QPainter p(&image);
        p.setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
        p.drawRect(0, 0, s.width() - 1, s.height() - 1);
    }
    return image;
}

QImage TMessageDocument::PartPictureFor(const QString& source) const {
    if (!message_)
        return {};
    const std::string key = PictureSourceKey(source).toStdString();
    const std::string bracketed = "<" + key + ">";
    QImage found;
    for (const TMimePart& part : message_->Parts()) {
        if (part.Kind != TMimePartKind::File)
            continue;
        if (part.ContentID == key || part.ContentLocation == key || part.ContentID == bracketed) {
            QImage picture = PartPicture(part);
            if (!picture.isNull())
                found = std::move(picture);
        }
    }
    return found;
}

QImage TMessageDocument::PictureFor(const QString& source, QSize requested) {
    QImage picture = PartPictureFor(source);
    if (!picture.isNull())
        return picture;
    const QString key = PictureSourceKey(source);
    if (IsWebAddress(key) && RemotePictureWanted)
        RemotePictureWanted(key);
    placeholders_.insert(source);
    return Placeholder(requested);
}

QVariant TMessageDocument::loadResource(int type, const QUrl& name) {
    // Whatever is answered here is kept, so each source is looked up once.
    QVariant answer;
    if (type == QTextDocument::ImageResource)
        answer = PictureFor(SourceText(name), DefaultPlaceholderSize);
    else
        answer = QString(); // style sheets and pages: nothing from outside
    addResource(type, name, answer);
    return answer;
}

void TMessageDocument::SizePlaceholders() {
    QSet<QString> sized;
    QHash<QPair<int, int>, QImage> placeholderOfSize;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            const QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QUrl url(format.name());
            const QString source = SourceText(url);
            if (sized.contains(source))
                continue;
            sized.insert(source);
            // Asked in document order, so web addresses are noted in the
            // order the HTML names them.
            resource(QTextDocument::ImageResource, url);
            if (!placeholders_.contains(source))
                continue;
            int w = qRound(format.width()), h = qRound(format.height());
            if (w <= 0 && h <= 0)
                w = DefaultPlaceholderSize.width(), h = DefaultPlaceholderSize.height();
            else if (w <= 0)
                w = h;
            else if (h <= 0)
                h = w;
            // A newsletter's pictures often share one size: one image each.
            QImage& placeholder = placeholderOfSize[qMakePair(w, h)];
            if (placeholder.isNull())
                placeholder = Placeholder(QSize(w, h));
            addResource(QTextDocument::ImageResource, url, placeholder);
        }
    }
}

bool TMessageDocument::ShowDownloadedPicture(const QString& address, const QImage& picture) {
    // Each place keeps its own source text (quotes, "cid:"), so the places
    // are found by key and every distinct source gets the picture.
    std::vector<std::pair<int, int>> places;
    std::vector<QTextBlock> fixedPlaces;
    QSet<QString> replaced;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            const QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QUrl url(format.name());
            const QString source = SourceText(url);
            if (!placeholders_.contains(source) || PictureSourceKey(source) != address)
                continue;
            // A place the message gives both sides is laid out at that size
            // whatever the picture: it only needs painting again.
            if (format.hasProperty(QTextFormat::ImageWidth) &&
                format.hasProperty(QTextFormat::ImageHeight))
                fixedPlaces.push_back(block);
            else
                places.emplace_back(fragment.position(), fragment.length());
            if (!replaced.contains(source)) {
                replaced.insert(source);
                addResource(QTextDocument::ImageResource, url, picture);
            }
        }
    }
    for (const QString& source : replaced)
        placeholders_.remove(source);
    for (const auto& [position, length] : places)
        markContentsDirty(position, length);
    QAbstractTextDocumentLayout* layout = documentLayout();
    for (const QTextBlock& block : fixedPlaces)
        emit layout->update(layout->blockBoundingRect(block));
    return !places.empty() || !fixedPlaces.empty();
}
