#include "picture_lists.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "utf8_path.h"

namespace picarta::cli {

std::vector<std::string> splitPictureList(std::string_view text, bool nullSeparated) {
    std::vector<std::string> paths;
    const char end = nullSeparated ? '\0' : '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find(end, start);
        if (stop == std::string_view::npos) stop = text.size();
        std::string_view path = text.substr(start, stop - start);
        if (!nullSeparated && !path.empty() && path.back() == '\r') path.remove_suffix(1);
        if (!path.empty()) paths.emplace_back(path);
        start = stop + 1;
    }
    return paths;
}

bool readPictureList(const std::string& source, bool nullSeparated, std::vector<std::string>& paths,
                     std::string& error) {
    const bool standardInput = source == "-";
    const std::string name = standardInput ? "standard input" : source;
    FILE* file = stdin;
    if (standardInput) {
#ifdef _WIN32
        // NUL bytes and line ends exactly as they come.
        ::_setmode(::_fileno(stdin), _O_BINARY);
#endif
    } else {
        file = openUtf8(source, "rb");
        if (file == nullptr) {
            error = name + ": cannot be opened (" + std::strerror(errno) + ")";
            return false;
        }
    }
    std::string text;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    const int code = errno;
    if (!standardInput) std::fclose(file);
    if (failed) {
        error = name + ": could not be read (" + std::strerror(code) + ")";
        return false;
    }
    std::vector<std::string> listed = splitPictureList(text, nullSeparated);
    paths.insert(paths.end(), std::make_move_iterator(listed.begin()),
                 std::make_move_iterator(listed.end()));
    return true;
}

}  // namespace picarta::cli
