/*
 * Opens list entries in new viewers and ends all of them in bulk. Opening registers the viewer
 * before showing the entry, so it already holds its slot when a mail entry starts its fetch.
 */
#include "reading/ViewerOpening.h"

#include "reading/MsgListForm.h"
#include "reading/OpenViewers.h"
#include "reading/ViewMsgForm.h"

#include <QPointer>

void OpenMessageViewer(const TMailMsg& entry, ReadingTasks& tasks, TMsgListForm* list) {
    auto* viewer = new TViewMsgForm(tasks);
    viewer->SetSlot(RegisterViewer(viewer));
    // The QPointer turns null once the list is destroyed, so a later fetch then marks nothing.
    viewer->MarkDownloaded = [list = QPointer<TMsgListForm>(list)](int32_t number) {
        if (list)
            list->MarkDownloaded(number);
    };
    if (entry.isRSS)
        viewer->ShowFeedItem(entry);
    else
        viewer->ShowMail(entry);
}

void CloseAllViewers() {
    // A closing viewer clears its own slot; the list never shrinks.
    for (size_t i = 0; i < OpenViewers.size(); ++i)
        if (TViewMsgForm* viewer = OpenViewers[i])
            viewer->CloseBtnClick();
}

void DestroyAllViewers() {
    for (size_t i = 0; i < OpenViewers.size(); ++i)
        delete OpenViewers[i];
}
