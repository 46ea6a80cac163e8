/*
 * Tells a picture's type from its file name, its first bytes or Qt's image reader, and decodes it
 * with ContentPicture. It also writes downloaded pictures into a stored message as related parts
 * whose Content-ID is the address in angle brackets. Embedding reads every picture file before it
 * loads the message, skips addresses the message already holds, and rewrites the message file only
 * when a part was added.
 */
#include "reading/ImageEmbedding.h"

#include "core/CodePage.h"
#include "core/FileUtils.h"
#include "core/ReplaceFile.h"
#include "message/MimeMessage.h"
#include "reading/PartPicture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <exception>
#include <fstream>
#include <iterator>
#include <set>

namespace {

std::string TypeByExtension(const std::u16string& fileName) {
    std::string ext = WideToUtf8(ExtractFileExtW(fileName));
    if (!ext.empty())
        ext.erase(0, 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (ext == "gif")
        return "image/gif";
    if (ext == "bmp")
        return "image/bmp";
    if (ext == "ico")
        return "image/x-icon";
    if (ext == "png")
        return "image/png";
    // Besides "jpg", any extension containing "jpe" counts, such as "jpeg" and "jpe".
    if (ext == "jpg" || ext.find("jpe") != std::string::npos)
        return "image/jpeg";
    return {};
}

// What ImageMimeType tells from a file's first bytes, for bytes in memory.
std::string TypeByFirstBytes(std::string_view content) {
    // At least five bytes are needed before any check, although the checks themselves look at most
    // at the first four.
    if (content.size() <= 4)
        return {};
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(content[i]); };
    if (b(0) == 0xFF && b(1) == 0xD8)
        return "image/jpeg";
    if (b(0) == 'B' && b(1) == 'M')
        return "image/bmp";
    if (content.substr(0, 4) == "GIF8")
        return "image/gif";
    // PNG data starts with the byte 0x89 followed by "PNG".
    if (b(0) == 0x89 && content.substr(1, 3) == "PNG")
        return "image/png";
    return {};
}

// The type Qt's reader finds in the bytes, among those the viewer shows.
std::string TypeByContent(std::string_view content) {
    // fromRawData does not copy, which holds because `content` outlives the buffer within this
    // call.
    QByteArray bytes =
        QByteArray::fromRawData(content.data(), static_cast<qsizetype>(content.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format == "png")
        return "image/png";
    if (format == "jpeg")
        return "image/jpeg";
    if (format == "gif")
        return "image/gif";
    if (format == "bmp")
        return "image/bmp";
    if (format == "ico")
        return "image/x-icon";
    return {};
}

bool ReadWholeFile(const std::u16string& path, std::string& bytes) {
    std::ifstream in(WideToUtf8(path), std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file reads as no bytes and still succeeds; only a stream error counts as failure.
    return !in.bad();
}

} // namespace

std::u16string DownloadedPictureName(const std::string& address) {
    const std::u16string wide = Utf8ToWide(address);
    std::size_t slash = std::u16string::npos;
    for (std::size_t i = wide.size(); i-- > 1;)
        if (wide[i] == u'/') {
            slash = i;
            break;
        }
    const std::u16string last =
        slash == std::u16string::npos ? wide.substr(1) : wide.substr(slash + 1);
    // An address ending in "/" leaves nothing and gives an empty name, which SafeFileName never
    // sees.
    return last.empty() ? std::u16string() : SafeFileName(last);
}

std::string DownloadedPictureType(const std::u16string& fileName, std::string_view content) {
    return CheckDownloadedPicture(fileName, content).ContentType;
}

bool MayBePicture(const std::u16string& fileName, std::string_view content) {
    return !TypeByExtension(fileName).empty() || !TypeByFirstBytes(content).empty() ||
           !TypeByContent(content).empty();
}

TCheckedPicture CheckDownloadedPicture(const std::u16string& fileName, std::string_view content) {
    // The type comes from the extension, or else from the first bytes. When ContentPicture gives
    // no image under that type, the type Qt's reader finds is tried, as long as it differs. When
    // nothing decodes, the result has an empty type and a null picture.
    std::string type = TypeByExtension(fileName);
    if (type.empty())
        type = TypeByFirstBytes(content);
    if (QImage picture = ContentPicture(content, type); !picture.isNull())
        return {type, std::move(picture)};
    std::string found = TypeByContent(content);
    if (found != type)
        if (QImage picture = ContentPicture(content, found); !picture.isNull())
            return {std::move(found), std::move(picture)};
    return {};
}

bool EmbedPictureFile(const std::u16string& messageFile, const std::string& address,
                      const std::u16string& pictureFile, const std::string& contentType) {
    return EmbedPictureFiles(messageFile, {{address, pictureFile, contentType}});
}

bool EmbedPictureFiles(const std::u16string& messageFile,
                       const std::vector<TDownloadedPicture>& pictures) {
    // Every picture file is read before the message is loaded, so a missing or unreadable file
    // returns false with the message untouched.
    if (!FileExistsW(messageFile))
        return false;
    std::vector<std::string> contents(pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i)
        if (!FileExistsW(pictures[i].File) || !ReadWholeFile(pictures[i].File, contents[i]))
            return false;
    TMimeMessage message;
    if (!message.LoadFromFile(messageFile))
        return false;
    std::set<std::string> held;
    // The set starts with the Content-IDs already in the message and grows with those added here.
    // An address listed twice is therefore embedded once.
    for (const TMimePart& part : message.Parts())
        held.insert(part.ContentID);
    bool added = false;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        std::string contentId = "<" + pictures[i].Address + ">";
        if (held.count(contentId))
            continue;
        // The part is named after the picture file's own name, converted to the ANSI code page.
        message.AddRelatedFilePart(contents[i], WideToAnsi(ExtractFileNameW(pictures[i].File)),
                                   contentId, pictures[i].ContentType);
        held.insert(std::move(contentId));
        added = true;
    }
    // When nothing new was added, the result is true and the message file is not written.
    if (!added)
        return true;
    try {
        // The message is written back with owner-only access, and any exception from the write
        // turns into false.
        ReplaceFileContents(WideToUtf8(messageFile), message.SaveToString(),
                            TFileAccess::OwnerOnly);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
