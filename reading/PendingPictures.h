#pragma once
// Downloaded pictures on their way from the loader into a viewer and its
// message file. The loader has each reply decoded on a worker of a pool of
// their own while it fetches the next address, and only what decodes as a
// picture is written under Temp, there too (the file holds the very bytes
// that were decoded); it hands the decoding over to the viewer, whose thread
// only puts decoded pictures in its document. What decodes as a picture is
// stored together with what arrived close to it, with one rewrite of the
// message file (parse, write beside it, sync, rename). What waits here is
// only a cache of the web: the message file itself is never at risk, and a
// picture lost with a crash is fetched again the next time the message is
// shown. Main thread (the viewer's), except where said.

#include "reading/ImageEmbedding.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TPendingPictures {
public:
    // `decoded` runs on the main thread each time a reply has been decoded;
    // never after this object is gone.
    explicit TPendingPictures(std::function<void()> decoded = {});
    ~TPendingPictures();
    TPendingPictures(const TPendingPictures&) = delete;
    TPendingPictures& operator=(const TPendingPictures&) = delete;

    // The reply of an address, with the name its file gets.
    struct TReply {
        std::string Address;
        std::u16string Name;
        std::string Content;
    };
    // A reply decoded and, when it is a picture, written: `File` is empty
    // otherwise (also when it could not be written).
    struct TKept {
        TCheckedPicture Checked;
        std::u16string File;
    };
    // A reply on its way.
    struct TDecoding {
        std::string Address;
        QFuture<TKept> Result;
        // Let go, on whichever thread, once the reply is decoded and taken
        // or dropped (the loader counts its replies in flight by it).
        std::shared_ptr<void> Held;
    };
    // Any thread. Starts decoding `reply` on a worker of the pictures' own
    // pool; when it decodes as a picture it is written into a folder of its
    // own under `tempRoot`.
    static TDecoding Decode(TReply reply, const std::u16string& tempRoot,
                            std::shared_ptr<void> held = {});

    // A reply on its way, for the message file `messageFile`.
    void Arrive(const std::u16string& messageFile, TDecoding decoding);
    // Replies not taken yet, decoded or not.
    bool HasArrived() const { return !arrived_.empty(); }

    struct TShown {
        QString Address;
        QImage Picture;
    };
    // The replies decoded so far, in the order they arrived (up to the first
    // one still being decoded). Pictures are kept for storing and returned to
    // be shown; a reply that decodes as no picture the viewer shows, or whose
    // file could not be written, is dropped.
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
        TDecoding Decoding;
    };
    // Where a finished decoding, on its worker, tells of itself: one queued
    // call to `Notifier`, which is null once this object is going.
    struct TDecodedSignal {
        std::mutex Mutex;
        QObject* Notifier = nullptr;
    };
    std::vector<TShown> Take(bool wait);

    std::function<void()> decoded_;
    // The context of the calls of `decoded_`; calls not made yet go with it.
    std::unique_ptr<QObject> notifier_;
    std::shared_ptr<TDecodedSignal> signal_;
    std::deque<TArrived> arrived_;
    std::u16string messageFile_;
    std::vector<TDownloadedPicture> toStore_;
};
