#pragma once
// What a task tells the windows without waiting for an answer. Each event is
// a small struct of the variant; the task code posts it through TaskHost,
// the queue carries it to the main thread in the order it was posted, and
// the root handles every kind in one visitor. A new kind of event is a new
// struct here, the code that posts it and its handler in the root.

#include "core/Failure.h"
#include "online/OnlineTask.h"

#include <cstdint>
#include <string>
#include <variant>

// The new-message popup: count and the mask of checked kinds (1 mail, 2 feeds).
struct TNewMessages {
    int32_t Count = 0;
    uint8_t Kinds = 0;
};

// A numbered note popup; kind 0 information, 2 error. A failure's note also
// names the account it ended and why, on a line of its own.
struct TNote {
    int32_t Number = 0;
    uint8_t Kind = 0;
    std::u16string Account;
    TFailure Reason;
};

// One account's check is over: what it recorded and, when it failed, why.
// The tray's tooltip keeps the failure until a check of the account succeeds.
struct TAccountChecked {
    int32_t AcntNo = 0;
    std::u16string AcntName;
    int32_t Count = 0;
    TFailure Failure;
};

// A fetch, deletion or reply through one account is over (its server was
// reached, or the attempt failed): when it failed, why. The tray's tooltip
// keeps the last failure of each kind of work until the same work of that
// account succeeds.
struct TActionDone {
    TTaskKind Task = TTaskKind::Get;
    int32_t AcntNo = 0;
    std::u16string AcntName;
    TFailure Failure;
};

// A check task is over; Count new messages and items were recorded in all.
struct TCheckEnded {
    int32_t Count = 0;
};

// The viewer at ViewerIndex of OpenViewers has its message file (or none).
struct TArrival {
    int32_t ViewerIndex = -1;
};

// The account numbered AcntNo has just switched a clear connection to TLS
// (STLS, STARTTLS) for the first time: settings.ini is to remember it, for
// the incoming server or (Outgoing) the SMTP server.
struct TTlsSeen {
    int32_t AcntNo = 0;
    bool Outgoing = false;
};

using TTaskEvent = std::variant<TNewMessages, TNote, TArrival, TTlsSeen, TAccountChecked,
                                TActionDone, TCheckEnded>;

// The steps of a task that only the queue acts on; they travel in the same
// ordered channel as the events.
enum class TQueueStep : uint8_t { PauseCheckTimer, ResumeCheckTimer, TaskDone };

// Any thread. One line naming the event and its fields, for logs and tests.
std::string DescribeTaskEvent(const TTaskEvent& event);
// Any thread. "pause", "resume" or "done".
std::string DescribeQueueStep(TQueueStep step);
