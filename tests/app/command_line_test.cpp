// The desktop program's command line: pictures named on it go into the list
// as the open dialog's files do; --help and --version answer without a
// window (and without a display); anything else is a usage error.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/timer.h>

#include "dialog_templates.h"
#include "gui_test_support.h"
#include "main_dlg.h"
#include "picture_fixtures.h"
#include "start_arguments.h"
#include "start_up.h"
#include "test_support.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace picarta::app {
namespace {

namespace fs = std::filesystem;
using Action = StartRequest::Action;

// The table fixes which argument wins: the first of help and version, so "-V --help" shows the
// version; help over an unknown option before it; the first of two unknown options. Pictures are
// expected only with OpenWindow, in the order given and with duplicates kept.
TEST(StartArguments, PicturesOptionsAndErrors) {
    const struct Case {
        std::vector<std::string> args;
        Action action;
        std::vector<std::string> pictures;
        // Without the "picarta: " in front, which answerStartRequest adds when it prints the line.
        std::string error;
    } cases[] = {
        {{}, Action::OpenWindow, {}, ""},
        {{"a.jpg", "sub/b.png", "a.jpg"}, Action::OpenWindow, {"a.jpg", "sub/b.png", "a.jpg"}, ""},
        {{"-"}, Action::OpenWindow, {"-"}, ""},
        {{"--", "--help", "-V", "-x.jpg"}, Action::OpenWindow, {"--help", "-V", "-x.jpg"}, ""},
        {{"--help"}, Action::ShowHelp, {}, ""},
        {{"-h"}, Action::ShowHelp, {}, ""},
        {{"a.jpg", "--help"}, Action::ShowHelp, {}, ""},
        {{"--version"}, Action::ShowVersion, {}, ""},
        {{"-V", "--help"}, Action::ShowVersion, {}, ""},
        // An unknown option is an error, unless help is asked for as well.
        {{"--bogus", "a.jpg"}, Action::UsageError, {}, "unknown option --bogus"},
        {{"a.jpg", "-v", "-q"}, Action::UsageError, {}, "unknown option -v"},
        {{"--help=x"}, Action::UsageError, {}, "unknown option --help=x"},
        {{"-x", "--help"}, Action::ShowHelp, {}, ""},
        {{"a.jpg", "--", "--bogus"}, Action::OpenWindow, {"a.jpg", "--bogus"}, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) line += " " + arg;
        SCOPED_TRACE("picarta" + line);
        const StartRequest request = parseStartArguments(c.args);
        EXPECT_EQ(request.action, c.action);
        EXPECT_EQ(request.pictures, c.pictures);
        EXPECT_EQ(request.error, c.error);
    }
}

// What a stream received, read back from the start.
std::string contentOf(FILE* stream) {
    // A stream may go from writing to reading only after a flush or a repositioning, and without
    // the rewind the read would start behind the text.
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[512];
    // Appends just the n bytes read, so a short last block brings in nothing left over from the
    // one before: 1300 bytes arrive as 512, 512 and 276, then 0 ends the loop.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) text.append(buffer, n);
    return text;
}

// The version is passed in, so a made-up 9.8.7 shows that the text uses the argument. Each answer
// goes to one stream and must leave the other empty.
TEST(StartArguments, AnswersWithTheirTextsAndExitStatuses) {
    const struct Case {
        StartRequest request;
        int status;
        std::string out, err;
    } cases[] = {
        {{Action::ShowHelp, {}, {}}, 0, START_HELP_TEXT, ""},
        {{Action::ShowVersion, {}, {}}, 0, "picarta 9.8.7\n", ""},
        {{Action::UsageError, {}, "unknown option --bogus"}, 2, "",
         "picarta: unknown option --bogus\nTry 'picarta --help' for more information.\n"},
    };
    for (const Case& c : cases) {
        FILE* out = std::tmpfile();
        FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        EXPECT_EQ(answerStartRequest(c.request, "9.8.7", out, err), c.status);
        EXPECT_EQ(contentOf(out), c.out);
        EXPECT_EQ(contentOf(err), c.err);
        std::fclose(out);
        std::fclose(err);
    }
    // Searching backwards from position 0 can match only at 0, so this asks whether the text
    // starts with the usage line.
    EXPECT_EQ(std::string(START_HELP_TEXT).rfind("Usage: picarta [PICTURE...]\n", 0), 0u);
#ifndef _WIN32
    // Text that cannot be written is a failure, not a silent success.
    for (Action action : {Action::ShowHelp, Action::ShowVersion}) {
        // Writes to /dev/full fail for lack of space, but a short text first sits in the stream's
        // buffer. Status 1 therefore needs a flush whose result is checked before the function
        // returns.
        FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(answerStartRequest({action, {}, {}}, "9.8.7", full, stderr), 1);
        std::fclose(full);
    }
#endif
}

// The test creates none of these files: dots and doubled slashes have to go by the path's text
// alone. The results are compared as strings because path equality would overlook a doubled slash.
TEST(StartArguments, PicturesBecomeFullPathsFromTheCurrentFolder) {
    const fs::path here = fs::current_path();
    const struct Case {
        std::string given;
        fs::path full;
    } cases[] = {
        {"a.jpg", here / "a.jpg"},
        {"./sub/../b.png", here / "b.png"},
        {"sub/c d.gif", here / "sub" / "c d.gif"},
#ifdef _WIN32
        {"C:\\pictures\\x.jpg", "C:\\pictures\\x.jpg"},
#else
        {"/pictures/x.jpg", "/pictures/x.jpg"},
        {"/pictures//y/./z.jpg", "/pictures/y/z.jpg"},
#endif
    };
    for (const Case& c : cases) EXPECT_EQ(fullPathOf(c.given), c.full.string()) << c.given;
}

// The window's version texts come from the one version number.
TEST(StartArguments, TheVersionIsTheWindowsVersionWithItsLastNumber) {
    const std::string version = PICARTA_VERSION, shortVersion = PICARTA_VERSION_SHORT;
    // The added dot keeps a short version 1.1 from matching 1.10.0.
    EXPECT_EQ(version.rfind(shortVersion + ".", 0), 0u) << version;
    EXPECT_EQ(wxString(res::MAIN_DIALOG.caption).utf8_string(), "Picarta V" + shortVersion);
}

#ifndef _WIN32
// The status stays -1 when the program could not be started or was ended by a signal; out stays
// empty when the caller chose the output file.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// build/picarta with `args`, without a display when `display` is false; its
// output in files. A program still running after 30 s is killed (a window
// it should not have opened).
ProgramRun runPicarta(const std::vector<std::string>& args, bool display,
               const std::string& outPath = "") {
    test::ScratchDir dir;
    const std::string out = outPath.empty() ? dir.file("out") : outPath, err = dir.file("err");
    // The child opens its descriptors 1 and 2 on files. With pipes, a long text could fill one and
    // block the child, since nothing is read until it has ended.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string program = (test::buildDir() / "picarta").string();
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so it must be complete by now: growing it later
    // could move them.
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The lengths 8 and 16 take in the equals sign, so a variable whose name merely begins
        // with DISPLAY is kept.
        const bool namesDisplay = std::strncmp(*entry, "DISPLAY=", 8) == 0 ||
                                   std::strncmp(*entry, "WAYLAND_DISPLAY=", 16) == 0;
        if (display || !namesDisplay) env.push_back(*entry);
    }
    env.push_back(nullptr);
    pid_t pid = 0;
    ProgramRun run;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number. Without a child there is nothing to wait for, and the
    // status stays -1.
    if (spawned != 0) return run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + test::timeLimit(std::chrono::seconds(30));
    // With WNOHANG the result is 0 while the child runs and its pid once it has ended. After a
    // kill, the blocking waitpid collects the child so that no zombie is left.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A killed program has not exited in this sense and keeps -1, which matches none of the
    // expected statuses.
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    // A caller's path is not read back: /dev/full would deliver zero bytes without end.
    if (outPath.empty()) {
        const std::vector<uint8_t> text = test::readFile(out);
        run.out.assign(text.begin(), text.end());
    }
    const std::vector<uint8_t> text = test::readFile(err);
    run.err.assign(text.begin(), text.end());
    return run;
}

// Runs the built program itself, so its entry code is covered too. The cases without a display can
// pass only if the answer comes before the toolkit needs one.
TEST(StartArguments, TheProgramAnswersHelpAndVersionWithoutADisplay) {
    const struct Case {
        std::vector<std::string> args;
        bool display;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--version"}, false, 0, std::string("picarta ") + PICARTA_VERSION + "\n", ""},
        {{"photo.jpg", "-V"}, false, 0, std::string("picarta ") + PICARTA_VERSION + "\n", ""},
        {{"--help"}, false, 0, START_HELP_TEXT, ""},
        // Options the toolkit does not take are errors once it has started.
        {{"--bogus", "photo.jpg"}, true, 2, "",
         "picarta: unknown option --bogus\nTry 'picarta --help' for more information.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ProgramRun run = runPicarta(c.args, c.display);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    for (const char* option : {"--help", "--version"})
        EXPECT_EQ(runPicarta({option}, false, "/dev/full").status, 1) << option;
}
#endif  // the Windows build checks picarta.exe from scripts/build-windows.sh

// The start pictures, a file that is no picture and a missing one among
// them, give the rows and the status text the open dialog gives for the
// same files.
TEST(StartPictures, AreAddedAsTheOpenDialogAddsThem) {
    test::ScratchDir dir;
    test::writeJpegFixture(dir.file("a.jpg"), 240, 160);
    test::writePngFixture(dir.file("b.png"), 64, 48);
    test::writeFile(dir.file("notes.txt"), std::string("not a picture"));
    const std::vector<std::string> paths = {dir.file("b.png"), dir.file("notes.txt"),
                                            dir.file("missing.jpg"), dir.file("a.jpg")};

    // Copies, because the start-up window is closed before the two results are compared.
    std::vector<PictureEntry> startRows, dialogRows;
    std::string startStatus, dialogStatus;
    bool closed = false;
    wxTimer script;
    script.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* window = test::findOpenWindow<ui::CMainDlg>();
        // The timer ticks before the window is modal and while it is still adding pictures, so the
        // script waits for a later tick. If no row ever comes, the guard in runStartUp ends the
        // window after 10 s and `closed` stays false.
        if (!window || !window->IsModal() || window->busy()) return;
        if (window->pictureList().rowCount() == 0) return;
        script.Stop();
        startRows = window->pictureList().rows();
        startStatus = window->statusText();
        window->EndModal(wxID_CANCEL);
        closed = true;
    });
    script.Start(20);
    EXPECT_FALSE(test::runStartUp(paths, 10000));
    wxTheApp->Yield(true);
    EXPECT_TRUE(closed);

    {
        test::FakePrompts prompts;
        // Stands in for a user choosing the same four files in the same order.
        prompts.openAnswers.push_back(paths);
        auto* window = new ui::CMainDlg(nullptr);
        window->Show();
        test::click(window, res::IDC_ADD);
        // Read without waiting for busy() to end: the rows are expected to be there when the click
        // returns.
        dialogRows = window->pictureList().rows();
        dialogStatus = window->statusText();
        window->Destroy();
        wxTheApp->Yield(true);
    }
    // Two of the four paths become rows, in the order given. The size is asserted because the next
    // lines index the rows. The last check compares with the ready text itself, since two equal
    // but wrong texts would pass the one before.
    ASSERT_EQ(startRows.size(), 2u);
    EXPECT_EQ(startRows[0].path, dir.file("b.png"));
    EXPECT_EQ(startRows[1].path, dir.file("a.jpg"));
    EXPECT_EQ(startRows, dialogRows);
    EXPECT_EQ(startStatus, dialogStatus);
    EXPECT_EQ(startStatus, readyStatusText(2));
}

}  // namespace
}  // namespace picarta::app
