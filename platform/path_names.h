#pragma once
// The parts of a file name as text, by this system's rules: '/' separates
// folders everywhere, '\\' too on Windows, where "C:" starts an absolute
// name as well. Nothing here looks at the disk.

#include <string>

namespace picarta {

bool isPathSeparator(char c);
// The separator this system writes between a folder and a name: '\\' on
// Windows, '/' elsewhere.
char preferredPathSeparator();
// Whether `path` names its file from a root rather than from the current
// folder ("/photos", "C:\photos", "\\server\photos").
bool isAbsolutePath(const std::string& path);
// The folder part of `path`, its final separator included; "" for a bare
// name ("photos/a.jpg" -> "photos/").
std::string folderOf(const std::string& path);
// The part of `path` after its last separator ("photos/a.jpg" -> "a.jpg");
// all of it for a bare name.
std::string leafOf(const std::string& path);
// `folder` without the separators it ends in; a root keeps its own ("/",
// "C:\"), and a name of separators only becomes one.
std::string withoutTrailingSeparators(const std::string& folder);

}  // namespace picarta
