#pragma once
// The loader of a viewer's web pictures: one thread per viewer that fetches
// the addresses one after the other over one HTTP client, keeps each reply
// that may be a picture in a private folder under Temp and hands it to the
// viewer, on the main thread while the loader waits; the viewer has it
// decoded on a pool thread while the loader goes on, then shows and embeds
// it. Once stopped it never touches the viewer again, which may be closing
// already: it only ends its transfer, finishes its run and deletes itself.
//
// The addresses come from received mail, so the client is held tight: http
// and https only (also after at most 5 redirections), 10 MB per picture, a
// time limit per picture, and no connection to the user's own machine or
// network or to multicast, judged by the address actually connected to.

#include "net/ConnectionSettings.h"
#include "net/HttpClient.h"

#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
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

    // Main thread. Creates and starts the loader of `viewer` for a copy of
    // `addresses`; pictures are written under `tempRoot`. The loader
    // deletes itself when its run ends.
    static TLoadImgsThread* Start(TViewMsgForm* viewer, std::vector<std::string> addresses,
                                  THttpOptions options, std::u16string tempRoot);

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
    // Written by the loader thread before it hands a picture over, read on
    // the main thread while it waits.
    std::string CurrentAddress;
    std::u16string CurrentFile;
    std::string CurrentContent;

protected:
    // Loader thread.
    void run() override;

private:
    TLoadImgsThread(TViewMsgForm* viewer, std::vector<std::string> addresses, THttpOptions options,
                    std::u16string tempRoot);
    ~TLoadImgsThread() override;

    // Loader thread. Runs `call` on the main thread and waits until it has
    // run, or until Stop; the call is skipped there when Stop came first.
    void OnViewer(const std::function<void()>& call);

    THttpClient Http;
    const std::u16string tempRoot_;
    std::atomic<bool> stopped_{false};
    // Released by the main thread when a hand-over has run, and by Stop, so
    // a stopped loader never waits for an event loop that may have ended.
    QSemaphore handedOver_;
};
