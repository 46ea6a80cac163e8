#pragma once
// Pictures downloaded for a message, from the reply to the stored file: the
// name a picture is kept under, the type it is embedded with (only what
// decodes as a picture the viewer can show), and the rewrite of the message
// file with the picture added under its address as content ID.

#include <QImage>
#include <string>
#include <string_view>
#include <vector>

// Any thread. SafeFileName of what follows the address's last "/" (looked
// for from the end down to its second character); empty when the address
// ends in "/".
std::u16string DownloadedPictureName(const std::string& address);

// Any thread. The content type `content` is embedded with: by the
// extension of `fileName` ("gif", "bmp", "ico", "png", "jpg" or any
// containing "jpe"), otherwise by its first bytes; when the bytes don't
// decode as that type but as another picture the viewer shows (the name
// often lies: "logo.png" served as JPEG), that other type. Empty when the
// content decodes as no picture the viewer shows.
std::string DownloadedPictureType(const std::u16string& fileName, std::string_view content);

// Any thread. DownloadedPictureType together with the picture decoded on the
// way, so that the picture is decoded once.
struct TCheckedPicture {
    std::string ContentType; // empty: no picture the viewer shows
    QImage Picture;
};
TCheckedPicture CheckDownloadedPicture(const std::u16string& fileName, std::string_view content);

// Any thread. Whether `content` may be a picture at all, judged without
// decoding it (by the name's extension, the first bytes or the format's
// header): the loader keeps only such replies, and the viewer decodes them
// while the loader fetches the next address.
bool MayBePicture(const std::u16string& fileName, std::string_view content);

// A downloaded picture kept in a file, waiting to be embedded.
struct TDownloadedPicture {
    std::string Address;
    std::u16string File;
    std::string ContentType;
};

// Main thread (the viewer's; never two at once on one file). Adds the
// picture of `pictureFile` to the message file as a file part with the
// content ID "<" + address + ">" and the given type, the message becoming
// multipart/related around everything it held. The new message goes to a
// temporary file beside the old one that is then renamed over it, so a full
// disk or a crash leaves the old message whole. A message that holds a part
// with that content ID already is left as it is (two viewers of one message
// each downloaded the picture). True when the message file holds the picture
// at the end; false when a file is missing or unreadable or the write failed.
bool EmbedPictureFile(const std::u16string& messageFile, const std::string& address,
                      const std::u16string& pictureFile, const std::string& contentType);

// Main thread, as EmbedPictureFile. Embeds several pictures with one read and
// one write of the message file. True when the message file holds every
// picture at the end; a picture file that is missing or unreadable leaves
// the message as it was.
bool EmbedPictureFiles(const std::u16string& messageFile,
                       const std::vector<TDownloadedPicture>& pictures);
