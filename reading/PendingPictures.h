#pragma once
// Downloaded pictures on their way from the loader into a viewer and its
// message file. The loader only hands a reply over; it is decoded on a
// worker of the thread pool while the loader fetches the next address, so
// that the viewer's thread only puts decoded pictures in its document. What
// decodes as a picture is stored together with what arrived close to it,
// with one rewrite of the message file (parse, write beside it, sync,
// rename). What waits here is only a cache of the web: the message file
// itself is never at risk, and a picture lost with a crash is fetched again
// the next time the message is shown. Main thread (the viewer's), except
// where said.

#include "reading/ImageEmbedding.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

template <typename T> class QFutureWatcher;

class TPendingPictures {
public:
    // `decoded` runs on the main thread each time a reply has been decoded;
    // never after this object is gone.
    explicit TPendingPictures(std::function<void()> decoded = {});
    ~TPendingPictures();
    TPendingPictures(const TPendingPictures&) = delete;
    TPendingPictures& operator=(const TPendingPictures&) = delete;

    // A reply of `picture.Address` kept in `picture.File`, with its bytes,
    // for the message file `messageFile`; its decoding starts at once.
    void Arrive(const std::u16string& messageFile, TDownloadedPicture picture, std::string content);
    // Replies not taken yet, decoded or not.
    bool HasArrived() const { return !arrived_.empty(); }

    struct TShown {
        QString Address;
        QImage Picture;
    };
    // The replies decoded so far, in the order they arrived (up to the first
    // one still being decoded). Pictures are kept for storing and returned to
    // be shown; a reply that decodes as no picture the viewer shows is dropped
    // with its file.
    std::vector<TShown> TakeDecoded();
    // As TakeDecoded, for every reply: waits for the decoding of those not
    // decoded yet.
    std::vector<TShown> TakeArrived();

    // Stores the pictures taken; false when the message file could not take
    // them (it is then as it was, and they are dropped).
    bool Store();
    bool HasTaken() const { return !toStore_.empty(); }

private:
    struct TArrived {
        std::u16string MessageFile;
        TDownloadedPicture Picture;
        QFuture<TCheckedPicture> Decoding;
        std::unique_ptr<QFutureWatcher<TCheckedPicture>> Watcher;
    };
    std::vector<TShown> Take(bool wait);

    std::function<void()> decoded_;
    // The context of the calls of `decoded_`; calls not made yet go with it.
    std::unique_ptr<QObject> notifier_;
    std::deque<TArrived> arrived_;
    std::u16string messageFile_;
    std::vector<TDownloadedPicture> toStore_;
};
