#pragma once
// A TaskHost that records what the task code asked of the windows, every
// event and step by its description.

#include "core/CodePage.h"
#include "online/TaskHost.h"

#include <mutex>
#include <string>
#include <vector>

class FakeTaskHost : public TaskHost {
public:
    // What the password prompt does: answer OK with this password, or cancel.
    bool answerPrompt = false;
    std::u16string typedPassword;

    bool AskPasswordFor(int32_t position, char letter, TAcnt& account) override {
        Log("ask " + std::to_string(position) + " " + letter);
        if (answerPrompt)
            (letter == 'S' ? account.SMTPPass : account.POPPass) = typedPassword;
        return answerPrompt;
    }
    void Post(TTaskEvent event) override {
        Log(DescribeTaskEvent(event));
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    void Step(TQueueStep step) override { Log(DescribeQueueStep(step)); }

    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<TTaskEvent> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The notes posted, in order.
    std::vector<TNote> Notes() const {
        std::vector<TNote> out;
        for (const auto& e : Events())
            if (const auto* note = std::get_if<TNote>(&e))
                out.push_back(*note);
        return out;
    }
    // What the user is shown at once: the calls other than pausing,
    // resuming, the end of the task, the bookkeeping of settings (TLS seen)
    // and of the tray's tooltip (an account checked, a check ended, an
    // action done).
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const auto& c : Calls())
            if (c != "pause" && c != "resume" && c != "done" && !c.starts_with("tls seen") &&
                !c.starts_with("checked ") && !c.starts_with("check ended") &&
                !c.starts_with("action "))
                out.push_back(c);
        return out;
    }

private:
    void Log(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<TTaskEvent> events_;
};
