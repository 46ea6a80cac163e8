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
    void Post(TTaskEvent event) override { Log(DescribeTaskEvent(event)); }
    void Step(TQueueStep step) override { Log(DescribeQueueStep(step)); }

    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The calls other than pausing, resuming and the end of the task.
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const auto& c : Calls())
            if (c != "pause" && c != "resume" && c != "done")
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
};
