/*
 * Reads picture paths from a file, pipe or standard input and appends them to the caller's vector.
 * The whole text is gathered before it is split, so a path spanning two reads stays whole and a
 * failed read adds no paths.
 */
#include "picture_lists.h"

#include <iterator>

namespace picarta::cli {

std::vector<std::string> splitPictureList(std::string_view text, bool nullSeparated) {
    std::vector<std::string> paths;
    const char end = nullSeparated ? '\0' : '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find(end, start);
        // The last path needs no terminator; start then passes the end and the loop stops.
        if (stop == std::string_view::npos) stop = text.size();
        std::string_view path = text.substr(start, stop - start);
        // "a.jpg\r\n" yields "a.jpg"; between NUL bytes a final \r is kept as part of the path.
        if (!nullSeparated && !path.empty() && path.back() == '\r') path.remove_suffix(1);
        // Blank lines are skipped: "a\n\nb" gives two paths.
        if (!path.empty()) paths.emplace_back(path);
        start = stop + 1;
    }
    return paths;
}

bool readPictureList(const std::string& source, bool nullSeparated, std::vector<std::string>& paths,
                     std::string& error, FileSystem& fileSystem) {
    const bool fromStandardInput = source == "-";
    const std::string name = fromStandardInput ? "standard input" : source;
    std::string reason;
    // Any kind of file: a shell hands a list over as a pipe (<(find ...)).
    std::unique_ptr<ReadableFile> file =
        fromStandardInput ? standardInput() : fileSystem.openAnyKind(source, reason);
    if (!file) {
        error = name + ": cannot be opened (" + reason + ")";
        return false;
    }
    std::string text;
    std::vector<uint8_t> buffer(65536);
    while (true) {
        size_t got = 0;
        if (!file->read(buffer, got, reason)) {
            error = name + ": could not be read (" + reason + ")";
            return false;
        }
        // A successful read of zero bytes marks the end of the list.
        if (got == 0) break;
        text.append(reinterpret_cast<const char*>(buffer.data()), got);
    }
    file->close(reason);
    std::vector<std::string> listed = splitPictureList(text, nullSeparated);
    paths.insert(paths.end(), std::make_move_iterator(listed.begin()),
                 std::make_move_iterator(listed.end()));
    return true;
}

}  // namespace picarta::cli
