#pragma once
// A scripted front end for driving build runs in tests; the file system they
// fake is fake_file_system.h.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "build_run.h"
#include "fake_file_system.h"

namespace picarta::test {

// Records every call in order; "busy" is sampled at each one.
class FakeFrontEnd : public BuildFrontEnd {
public:
    explicit FakeFrontEnd(bool& busy) : busy_(busy) {}

    std::optional<std::string> askOutputPath() override {
        log.push_back("ask");
        return output;
    }
    void setStatus(const std::string& text) override {
        log.push_back("status " + text);
        busyAt.push_back(busy_);
        status = text;
    }
    void runPendingEvents() override {
        log.push_back("events");
        busyAt.push_back(busy_);
        if (onEvents) onEvents(++eventRuns);
    }
    void showMessage(const std::string& text) override {
        log.push_back("message " + text);
        busyAt.push_back(busy_);
        messages.push_back(text);
    }

    std::optional<std::string> output;
    std::function<void(int run)> onEvents;
    std::vector<std::string> log;
    std::vector<bool> busyAt;
    std::vector<std::string> messages;
    std::string status = "Ready.   0 pictures processed";
    int eventRuns = 0;

private:
    bool& busy_;
};

}  // namespace picarta::test
