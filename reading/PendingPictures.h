#pragma once
// Downloaded pictures on their way from the loader into a viewer and its
// message file. The loader only hands a reply over; the viewer decodes what
// arrived while the loader fetches the next address, shows it, and stores
// what arrived close together with one rewrite of the message file (parse,
// write beside it, sync, rename). What waits here is only a cache of the
// web: the message file itself is never at risk, and a picture lost with a
// crash is fetched again the next time the message is shown. Main thread
// (the viewer's).

#include "reading/ImageEmbedding.h"

#include <QImage>
#include <QString>
#include <string>
#include <vector>

class TPendingPictures {
public:
    // A reply of `picture.Address` kept in `picture.File`, with its bytes,
    // for the message file `messageFile`.
    void Arrive(const std::u16string& messageFile, TDownloadedPicture picture, std::string content);
    bool HasArrived() const { return !arrived_.empty(); }

    struct TShown {
        QString Address;
        QImage Picture;
    };
    // Decodes what arrived. Pictures are kept for storing and returned to be
    // shown; a reply that decodes as no picture the viewer shows is dropped
    // with its file.
    std::vector<TShown> TakeArrived();

    // Stores the pictures taken; false when the message file could not take
    // them (it is then as it was, and they are dropped).
    bool Store();
    bool HasTaken() const { return !toStore_.empty(); }

private:
    struct TArrived {
        std::u16string MessageFile;
        TDownloadedPicture Picture;
        std::string Content;
    };
    std::vector<TArrived> arrived_;
    std::u16string messageFile_;
    std::vector<TDownloadedPicture> toStore_;
};
