#pragma once
// What the attachment, saving and printing tests share: the shipped language
// file, a user-data folder of their own, and small messages built from a
// table of parts.

#include "core/AppPaths.h"
#include "core/CodePage.h"
#include "core/LanguageFile.h"
#include "support/TestHelpers.h"

#include <QByteArray>
#include <string>
#include <sys/stat.h>
#include <vector>

struct TTestPart {
    std::string ContentType;
    std::string Disposition; // whole header value; empty: no Content-Disposition
    std::string Content;     // sent in base64
};

// A multipart/mixed message with a short text body followed by `parts`.
inline std::string MixedMessage(const std::vector<TTestPart>& parts,
                                const std::string& subject = "Files") {
    std::string m = "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\n"
                    "Subject: " +
                    subject +
                    "\r\nMIME-Version: 1.0\r\n"
                    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
                    "--b1\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nSee the files.\r\n";
    for (const TTestPart& part : parts) {
        m += "--b1\r\nContent-Type: " + part.ContentType + "\r\n";
        if (!part.Disposition.empty())
            m += "Content-Disposition: " + part.Disposition + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n\r\n";
        m += QByteArray::fromStdString(part.Content)
                 .toBase64(QByteArray::Base64Encoding)
                 .toStdString();
        m += "\r\n";
    }
    return m + "--b1--\r\n";
}

// One attachment of that name and content.
inline std::string OneAttachment(const std::string& fileName, const std::string& content) {
    return MixedMessage(
        {{"application/octet-stream", "attachment; filename=\"" + fileName + "\"", content}});
}

// The test program's own UserDataDir and the shipped language file.
class TReadingTestEnvironment {
public:
    TReadingTestEnvironment() {
        SetCodePage("WINDOWS-1252");
        UserDataDir = dir.wide() + u"/UserData";
        OpenLanguageFile(Utf8ToWide(SourcePath("data/language.ini").string()));
    }
    ~TReadingTestEnvironment() { CloseLanguageFile(); }
    TReadingTestEnvironment(const TReadingTestEnvironment&) = delete;
    TReadingTestEnvironment& operator=(const TReadingTestEnvironment&) = delete;

    // Writes a message file into the incoming store and returns its path.
    std::u16string StoreMessage(int number, const std::string& bytes) const {
        std::filesystem::create_directories(dir.path() / "UserData" / "Incoming");
        const auto path = dir.path() / "UserData" / "Incoming" / (std::to_string(number) + ".msg");
        WriteFileBytes(path, bytes);
        return Utf8ToWide(path.string());
    }

    TempDir dir;
};

inline mode_t ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}
