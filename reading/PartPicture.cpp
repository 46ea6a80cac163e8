#include "reading/PartPicture.h"

#include "reading/PngFastDecode.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cstring>
#include <optional>
#include <utility>

namespace {

const char* ReaderFormat(const std::string& contentType) {
    if (contentType == "image/bmp")
        return "bmp";
    if (contentType == "image/jpeg" || contentType == "image/jpg")
        return "jpeg";
    if (contentType == "image/gif")
        return "gif";
    if (contentType == "image/png")
        return "png";
    if (contentType == "image/x-icon")
        return "ico";
    return nullptr;
}

} // namespace

QImage PartPicture(const TMimePart& part) {
    return ContentPicture(part.Content, part.ContentType);
}

QImage ContentPicture(std::string_view content, const std::string& contentType) {
    const char* format = ReaderFormat(contentType);
    if (!format || content.empty())
        return {};
    // The common PNG is read several times quicker, into the same picture.
    if (std::strcmp(format, "png") == 0)
        if (std::optional<QImage> picture = FastDecodePng(content))
            return *std::move(picture);
    QByteArray bytes =
        QByteArray::fromRawData(content.data(), static_cast<qsizetype>(content.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The sender's word for the type is all there is: a PNG sent as
    // image/gif must not be read as something else.
    reader.setDecideFormatFromContent(false);
    return reader.read();
}
