#pragma once
// Opening an entry of the message list in a new viewer, and ending every
// viewer at exit. Main thread only.

#include "online/MailMsg.h"

class ReadingTasks;
class TMsgListForm;

// Creates a viewer, registers it in OpenViewers and shows the entry: a feed
// item as it is stored, a mail entry fetched first when its file is missing.
// A fetched message is marked as such in `list` while the list exists.
void OpenMessageViewer(const TMailMsg& entry, ReadingTasks& tasks, TMsgListForm* list);

// The close button's action of every open viewer.
void CloseAllViewers();

// Frees the viewers still open, without their close action: the program
// ends without the close sequence and must not leave windows behind the
// language file and the task queue they use.
void DestroyAllViewers();
