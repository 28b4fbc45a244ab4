#pragma once
// The typefaces metafile text is drawn with: Liberation Sans, Serif and Mono,
// which have the metrics of Arial, Times New Roman and Courier New, each in
// regular, bold, italic and bold italic, read from their font files at run
// time.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"

namespace picarta {

enum class TypefaceFamily { SANS, SERIF, MONO };

struct TypefaceStyle {
    TypefaceFamily family = TypefaceFamily::SANS;
    bool bold = false;
    bool italic = false;
};

// The family a LOGFONT's face name stands for, ignoring case: Arial and
// Helvetica are Sans, Times New Roman and Times Serif, Courier New and
// Courier Mono (likewise the Liberation and Arimo / Tinos / Cousine names).
// Any other face goes by its pitch and family byte: fixed pitch or
// FF_MODERN is Mono, FF_ROMAN Serif, anything else Sans.
TypefaceFamily familyForFace(std::string_view faceName, uint8_t pitchAndFamily);

// True for the faces whose characters are pictures (Symbol, Wingdings 1 to
// 3, Webdings, Marlett, Zapf Dingbats; the whole name, ignoring case),
// whatever character set a LOGFONT gives them: no letters stand in for those.
bool isSymbolFace(std::string_view faceName);

// The name of the font file for a style ("LiberationSerif-BoldItalic.ttf").
std::string fontFileName(TypefaceStyle style);

using FontBytes = std::shared_ptr<const std::vector<uint8_t>>;

// Font files looked for in a list of folders, the first folder first, and
// read through `fileSystem`. Each file is read once and then shared; safe to
// use from several threads.
class FontFolders {
public:
    explicit FontFolders(std::vector<std::string> folders,  // UTF-8 names
                         FileSystem& fileSystem = realFileSystem());

    // The file for `style`; when no folder has it, the family's regular one,
    // then Sans regular; null when none of these is found.
    FontBytes find(TypefaceStyle style) const;

private:
    FontBytes load(const std::string& fileName) const;

    std::vector<std::string> folders_;
    FileSystem& fileSystem_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, FontBytes> loaded_;  // null: looked for, not found
};

// The folders the program reads its fonts from: fonts/ beside the
// executable, then the system's own (system_folders.h).
const FontFolders& installedFonts();

}  // namespace picarta
