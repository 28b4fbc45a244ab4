/*
 * Turns the command line into a StartRequest and answers the requests that open no window. Parsing
 * only sorts the arguments and writes nothing, so it can run again on another argument list;
 * answerStartRequest does the writing and picks the exit status. Pictures stay as typed until
 * fullPathOf is applied to them.
 */
#include "start_arguments.h"

#include <filesystem>
#include <system_error>

#include "utf8_path.h"

namespace picarta::app {

const char* const START_HELP_TEXT =
    "Usage: picarta [PICTURE...]\n"
    "Opens the Picarta window, which builds Game Boy Advance cartridge images\n"
    "from up to 999 pictures. The pictures named are added to its list in\n"
    "order, as \"Add files...\" adds the files chosen in its open dialog;\n"
    "files that cannot be read as pictures are left out.\n"
    "\n"
    "  -h, --help     this text\n"
    "  -V, --version  the program's version\n"
    "  --             every argument after it is a picture\n"
    "\n"
    "picarta-build builds a cartridge image without the window.\n";

StartRequest parseStartArguments(const std::vector<std::string>& args) {
    StartRequest request;
    bool picturesOnly = false;
    for (const std::string& arg : args) {
        // The size test comes before arg[0] is read and makes an empty argument, like a lone "-",
        // a picture.
        if (picturesOnly || arg.size() < 2 || arg[0] != '-') {
            request.pictures.push_back(arg);
        } else if (arg == "--") {
            picturesOnly = true;
        } else if (arg == "-h" || arg == "--help") {
            // A fresh request, so pictures and an error collected so far are dropped.
            return {StartRequest::Action::ShowHelp, {}, {}};
        } else if (arg == "-V" || arg == "--version") {
            return {StartRequest::Action::ShowVersion, {}, {}};
        } else if (request.error.empty()) {
            // Kept while the rest is read: a later --help still answers.
            request.error = "unknown option " + arg;
        }
    }
    // "a.png --x --y" ends as a usage error that names --x, the first unknown option, and carries
    // no pictures.
    if (!request.error.empty()) {
        request.action = StartRequest::Action::UsageError;
        request.pictures.clear();
    }
    return request;
}

int answerStartRequest(const StartRequest& request, const char* version, FILE* out, FILE* err) {
    switch (request.action) {
    case StartRequest::Action::ShowHelp:
        std::fputs(START_HELP_TEXT, out);
        break;
    case StartRequest::Action::ShowVersion:
        std::fprintf(out, "picarta %s\n", version);
        break;
    case StartRequest::Action::UsageError:
        std::fprintf(err, "picarta: %s\nTry 'picarta --help' for more information.\n",
                     request.error.c_str());
        return 2;
    case StartRequest::Action::OpenWindow:
        return 0;
    }
    // A full disk or a closed pipe shows only when the buffer goes out.
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

std::string fullPathOf(const std::string& path) {
    std::error_code error;
    // The error_code overload reports failure without throwing; the path then goes back as it
    // came.
    std::filesystem::path full = std::filesystem::absolute(pathFromUtf8(path), error);
    if (error) return path;
    // Works on the text alone: from /home/a, "../b.png" becomes /home/b.png, with no symbolic link
    // followed.
    const std::u8string text = full.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace picarta::app
