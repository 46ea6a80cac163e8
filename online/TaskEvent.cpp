#include "online/TaskEvent.h"

#include "core/Overloaded.h"

std::string DescribeTaskEvent(const TTaskEvent& event) {
    return std::visit(
        Overloaded{
            [](const TNewMessages& e) {
                return "new " + std::to_string(e.Count) + " kinds " + std::to_string(e.Kinds);
            },
            [](const TNote& e) {
                return "note " + std::to_string(e.Number) + " kind " + std::to_string(e.Kind);
            },
            [](const TArrival& e) { return "arrival " + std::to_string(e.ViewerIndex); },
            [](const TTlsSeen& e) {
                return "tls seen " + std::to_string(e.AcntNo) + (e.Outgoing ? " smtp" : "");
            },
            [](const TAccountChecked& e) {
                return "checked " + std::to_string(e.AcntNo) + " new " + std::to_string(e.Count) +
                       (e.Failure.Failed()
                            ? std::string(" failed ") + FailureKindName(e.Failure.Kind)
                            : std::string());
            },
            [](const TActionDone& e) {
                return std::string("action ") + static_cast<char>(e.Task) + " " +
                       std::to_string(e.AcntNo) +
                       (e.Failure.Failed()
                            ? std::string(" failed ") + FailureKindName(e.Failure.Kind)
                            : std::string());
            },
            [](const TCheckEnded& e) { return "check ended " + std::to_string(e.Count); },
        },
        event);
}

std::string DescribeQueueStep(TQueueStep step) {
    switch (step) {
    case TQueueStep::PauseCheckTimer:
        return "pause";
    case TQueueStep::ResumeCheckTimer:
        return "resume";
    case TQueueStep::TaskDone:
        return "done";
    }
    return "step " + std::to_string(static_cast<int>(step));
}
