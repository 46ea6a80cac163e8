/*
 * Each call is passed on as it is to the TOnlineForm given at construction, which the adapter only
 * refers to and which must outlive it.
 */
#include "reading/ReadingTasks.h"

#include "online/OnlineForm.h"

void QueueReadingTasks::AddGetTask(const TMailMsgs& msgs, int32_t viewerIndex) {
    queue_.AddGetTask(msgs, viewerIndex);
}

void QueueReadingTasks::AddDeleteTask(const TMailMsgs& msgs) {
    queue_.AddDeleteTask(msgs);
}

void QueueReadingTasks::AddSendTask(int32_t position, const TReplyDraft& reply) {
    queue_.AddSendTask(position, reply);
}
