#pragma once
// The desktop program's command line: pictures to add to the list at start,
// as the "Add files..." button adds the files chosen in the open dialog, or
// a request for the help text or the version.

#include <cstdio>
#include <string>
#include <vector>

namespace picarta::app {

struct StartRequest {
    enum class Action { OpenWindow, ShowHelp, ShowVersion, UsageError };
    Action action = Action::OpenWindow;
    // OpenWindow: the pictures in command-line order, as given.
    std::vector<std::string> pictures;
    // UsageError: what was wrong ("unknown option --x").
    std::string error;
};

// The arguments after the program's name. "-h"/"--help" and "-V"/"--version"
// win over everything else before a "--"; after "--" every argument is a
// picture. Any other argument that starts with "-" (but "-" itself) is an
// unknown option.
StartRequest parseStartArguments(const std::vector<std::string>& args);

// Answers a request other than OpenWindow: the help text or "picarta
// VERSION" on `out`, the error and a hint on `err`. Returns the exit status:
// 0 when the text was written, 1 when `out` could not take it, 2 for a
// usage error.
int answerStartRequest(const StartRequest& request, const char* version, FILE* out, FILE* err);

// `path` as a full path from the current folder, as the open dialog names
// the files it returns; UTF-8 in and out.
std::string fullPathOf(const std::string& path);

extern const char* const START_HELP_TEXT;

}  // namespace picarta::app
