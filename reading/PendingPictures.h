#pragma once
// Downloaded pictures on their way from the loader into a viewer and its
// message file. The loader decodes each reply itself while the server works
// on its next request, and only what decodes as a picture is written under
// Temp, there too (the file holds the very bytes that were decoded); it
// drops the decoding into the viewer's mailbox, and the viewer's thread is
// told with one queued call for all that arrived before it runs. While a
// loader runs the viewer may ask to be told at most once a frame: the
// pictures arrived meanwhile are then shown together. What decodes as a
// picture is stored together with what arrived close to it, with one
// rewrite of the message file (parse, write beside it, sync, rename). What
// waits here is only a cache of the web: the message file itself is never at
// risk, and a picture lost with a crash is fetched again the next time the
// message is shown. Main thread (the viewer's), except where said.

#include "reading/ImageEmbedding.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TPendingPictures {
public:
    // `arrived` runs on the main thread after replies have arrived (once for
    // those arrived before it runs); never after this object is gone.
    explicit TPendingPictures(std::function<void()> arrived = {});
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
    // A reply decoded, on its way to the viewer.
    struct TDecoding {
        std::string Address;
        TKept Kept;
        // Let go, on whichever thread, once the reply is taken or dropped
        // (the loader counts its replies in flight by it).
        std::shared_ptr<void> Held;
    };
    // Any thread. Decodes `reply` on the calling thread; when it decodes as a
    // picture it is written into a folder of its own under `tempRoot`.
    static TDecoding Decode(TReply reply, const std::u16string& tempRoot,
                            std::shared_ptr<void> held = {});

private:
    struct TShared;

public:
    // Where a loader drops its replies, from its own thread; it holds the
    // shared part only, so the pending pictures may go first: what arrives
    // after that is dropped.
    class TMailbox {
    public:
        // Any thread. A reply on its way, for the message file
        // `messageFile`, unless `stopped` is set: checked under the mailbox's
        // lock, so a reply never arrives once Sync has returned after
        // `stopped` was set.
        void Arrive(const std::u16string& messageFile, TDecoding decoding,
                    const std::atomic<bool>& stopped) const;
        // Any thread. Returns once no Arrive is under way.
        void Sync() const;

    private:
        friend class TPendingPictures;
        explicit TMailbox(std::shared_ptr<TShared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<TShared> shared_;
    };
    TMailbox Mailbox() const { return TMailbox(shared_); }

    // A reply on its way, for the message file `messageFile`.
    void Arrive(const std::u16string& messageFile, TDecoding decoding);
    // Replies not taken yet.
    bool HasArrived() const;

    // Until Unpace, a reply arriving doesn't tell the main thread unless
    // `upTo` replies wait (the loader may be about to wait for the viewer);
    // those arrived meanwhile are taken when the caller next asks. Unpace
    // returns whether any waits.
    void Pace(std::size_t upTo);
    bool Unpace();

    struct TShown {
        QString Address;
        QImage Picture;
    };
    // The replies arrived so far, in the order they arrived. Pictures are
    // kept for storing and returned to be shown; a reply that decodes as no
    // picture the viewer shows, or whose file could not be written, is
    // dropped.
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
    // Shared with the loaders' mailboxes, under `Mutex`. An arrival tells of
    // itself with one queued call to the owner's notifier (`Owner` is null
    // once this object is going), unless one is queued already or the main
    // thread paces the calls.
    struct TShared {
        std::mutex Mutex;
        TPendingPictures* Owner = nullptr;
        std::deque<TArrived> Arrived;
        bool CallQueued = false;
        bool Paced = false;
        std::size_t PacedUpTo = 0;
        // Any thread; dropped when `stopped` is set or the owner is gone.
        static void Arrive(const std::shared_ptr<TShared>& self, const std::u16string& messageFile,
                           TDecoding decoding, const std::atomic<bool>* stopped);
        void ArrivedLocked(const std::shared_ptr<TShared>& self);
    };

    std::function<void()> arrived_;
    // The context of the calls of `arrived_`; calls not made yet go with it.
    std::unique_ptr<QObject> notifier_;
    std::shared_ptr<TShared> shared_;
    std::u16string messageFile_;
    std::vector<TDownloadedPicture> toStore_;
};
