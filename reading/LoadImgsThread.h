#pragma once
// The loader of a viewer's web pictures: one thread per viewer that fetches
// the addresses one after the other over one HTTP client, decodes each
// reply that may be a picture (and, when it is one, keeps it in a private
// folder under Temp) while the server works on the next request, and drops
// the decoding into the viewer's mailbox; the viewer, told with one queued
// call for all that arrived, shows and embeds them. So that a slow viewer
// does not pile up replies of up to 10 MB and their pictures, at most
// MaxRepliesInFlight of them are fetched and not yet taken by the viewer (or
// dropped); beyond that the loader waits. Once stopped it never touches the viewer again, which
// may be closing already: nothing more arrives in its mailbox, a final call
// still queued is dropped, and the loader only ends its transfer, finishes
// its run and deletes itself.
//
// The addresses come from received mail, so the client is held tight: http
// and https only (also after at most 5 redirections), 10 MB per picture, a
// time limit per picture, and no connection to the user's own machine or
// network or to multicast, judged by the address actually connected to.

#include "net/ConnectionSettings.h"
#include "net/HttpClient.h"
#include "reading/PendingPictures.h"

#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TViewMsgForm;

// Main thread. The HTTP settings of picture downloads: the time limits and
// CA file of the checks, the limits above.
THttpOptions PictureHttpOptions(const TConnectionSettings& connection);

class TLoadImgsThread : public QThread {
public:
    static constexpr long MaxRedirects = 5;
    static constexpr std::size_t MaxPictureBytes = 10 * 1024 * 1024;
    static constexpr std::chrono::milliseconds MaxPictureTime{60000};
    static constexpr int MaxRepliesInFlight = 4;

    // Where the pictures go: the message file they belong to, the folder
    // they are written under and the viewer's mailbox.
    struct TTarget {
        std::u16string MessageFile;
        std::u16string TempRoot;
        TPendingPictures::TMailbox Mailbox;
    };

    // Main thread. Creates and starts the loader of `viewer` for a copy of
    // `addresses`. The loader deletes itself when its run ends.
    static TLoadImgsThread* Start(TViewMsgForm* viewer, std::vector<std::string> addresses,
                                  THttpOptions options, TTarget target);

    // Main thread. Ends the running transfer at once and keeps the loader
    // away from the viewer from now on; clears the viewer's LoadingImages
    // and ImageLoader.
    void Stop();

    // Any thread. Loaders not yet deleted, in the whole process (tests wait
    // for this to come back to zero).
    static int LiveLoaders();
    // Main thread, at exit, after every viewer is gone. Waits up to
    // `timeout` for the runs of stopped loaders to end (they need no event
    // loop for it), so none is still inside libcurl or OpenSSL while the
    // process takes its libraries down. True when none runs any more.
    static bool WaitForStoppedLoaders(std::chrono::milliseconds timeout);

    TViewMsgForm* const Viewer;
    const std::vector<std::string> Addresses;

protected:
    // Loader thread.
    void run() override;

private:
    TLoadImgsThread(TViewMsgForm* viewer, std::vector<std::string> addresses, THttpOptions options,
                    TTarget target);
    ~TLoadImgsThread() override;

    // Loader thread. Has `call` run on the main thread, unless Stop comes
    // first, and goes on at once.
    void OnViewer(std::function<void()> call);
    // Loader thread. Waits for a place among the replies in flight; the
    // place is let go with the result (on whichever thread). Empty when the
    // loader was stopped meanwhile.
    std::shared_ptr<void> PlaceInFlight();

    THttpClient Http;
    const TTarget target_;
    // The viewer, set and read on the main thread only. Stop, which comes
    // before the viewer goes, already keeps calls still queued away from
    // it; this keeps them away from a viewer gone without it too.
    QPointer<QObject> viewerAlive_;
    std::atomic<bool> stopped_{false};
    // Places for replies in flight, released by their holders and by Stop,
    // so a stopped loader never waits for a viewer or an event loop that
    // may be gone. Shared with the holders, which may outlive the loader.
    const std::shared_ptr<QSemaphore> inFlight_;
};
