/*
 * Turns the face name and style a metafile asks for into the bytes of a substitute font file. Face
 * names are reduced to one of three families, and family, bold and italic together give a file
 * name. FontFolders searches its folders for that name and remembers the outcome, found or not,
 * under a mutex. Callers share the bytes through reference-counted pointers, so a font stays valid
 * for as long as someone holds it.
 */
#include "wmf_fonts.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "system_folders.h"
#include "utf8_path.h"

namespace picarta {

namespace {

// A real font file is well under this; anything larger is not read.
constexpr uint64_t MAX_FONT_FILE_BYTES = uint64_t(32) << 20;

std::string lowerCase(std::string_view text) {
    std::string out(text);
    // tolower is undefined for negative values other than EOF, so bytes above 0x7F must go through
    // unsigned char first.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A font file whole; empty when it cannot be read, is empty or is too large.
std::vector<uint8_t> readFontFile(FileSystem& fileSystem, const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string ignored;
    std::unique_ptr<ReadableFile> file = fileSystem.openRead(path, ignored);
    uint64_t length = 0;
    if (!file || !file->length(length, ignored) || length == 0 || length > MAX_FONT_FILE_BYTES)
        return bytes;
    bytes.resize(size_t(length));
    size_t filled = 0;
    // A short read counts as a failure, so a partly filled buffer never reaches the caller.
    if (!readInto(*file, bytes, filled, ignored) || filled != bytes.size()) bytes.clear();
    return bytes;
}

}  // namespace

TypefaceFamily familyForFace(std::string_view faceName, uint8_t pitchAndFamily) {
    const std::string face = lowerCase(faceName);
    static constexpr std::array<std::string_view, 4> SANS_FACES = {"arial", "helvetica",
                                                              "liberation sans", "arimo"};
    static constexpr std::array<std::string_view, 4> SERIF_FACES = {"times", "liberation serif",
                                                               "tinos", "tms rmn"};
    static constexpr std::array<std::string_view, 3> MONO_FACES = {"courier", "liberation mono",
                                                              "cousine"};
    auto known = [&](const auto& names) {
        return std::any_of(names.begin(), names.end(),
                           [&](std::string_view name) { return startsWith(face, name); });
    };
    // Names match by prefix, so "Arial Narrow" is SANS, and a known name outranks the pitch and
    // family byte.
    if (known(SANS_FACES)) return TypefaceFamily::SANS;
    if (known(SERIF_FACES)) return TypefaceFamily::SERIF;
    if (known(MONO_FACES)) return TypefaceFamily::MONO;
    // The low two bits are the pitch and the high four the family. 0x12 gives pitch 2, family
    // 0x10, so SERIF; 0x11 has the same family, but its fixed pitch is tested first and gives
    // MONO.
    const int pitch = pitchAndFamily & 0x03, family = pitchAndFamily & 0xF0;
    if (pitch == 1 || family == 0x30) return TypefaceFamily::MONO;  // FIXED_PITCH, FF_MODERN
    if (family == 0x10) return TypefaceFamily::SERIF;               // FF_ROMAN
    return TypefaceFamily::SANS;
}

bool isSymbolFace(std::string_view faceName) {
    const std::string face = lowerCase(faceName);
    static constexpr std::array<std::string_view, 8> SYMBOLS = {
        "symbol", "wingdings", "wingdings 2", "wingdings 3",
        "webdings", "marlett", "zapf dingbats", "zapfdingbats"};
    return std::find(SYMBOLS.begin(), SYMBOLS.end(), face) != SYMBOLS.end();
}

std::string fontFileName(TypefaceStyle style) {
    std::string name = style.family == TypefaceFamily::SERIF  ? "LiberationSerif-"
                       : style.family == TypefaceFamily::MONO ? "LiberationMono-"
                                                              : "LiberationSans-";
    if (style.bold) name += "Bold";
    if (style.italic) name += "Italic";
    if (!style.bold && !style.italic) name += "Regular";
    return name + ".ttf";
}

// Only a reference to the file system is kept, so it must outlive this object.
FontFolders::FontFolders(std::vector<std::string> folders, FileSystem& fileSystem)
    : folders_(std::move(folders)), fileSystem_(fileSystem) {}

FontBytes FontFolders::find(TypefaceStyle style) const {
    // For bold italic SERIF this tries LiberationSerif-BoldItalic.ttf,
    // LiberationSerif-Regular.ttf, then LiberationSans-Regular.ttf.
    if (FontBytes bytes = load(fontFileName(style))) return bytes;
    if (FontBytes bytes = load(fontFileName({style.family, false, false}))) return bytes;
    return load(fontFileName({}));
}

FontBytes FontFolders::load(const std::string& fileName) const {
    // Held during the file reads too, so two threads wanting the same font don't both read it;
    // requests for other fonts wait meanwhile.
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto known = loaded_.find(fileName);
    if (known != loaded_.end()) return known->second;
    FontBytes found;
    for (const std::string& folder : folders_) {
        std::vector<uint8_t> bytes =
            readFontFile(fileSystem_, utf8Of(pathFromUtf8(folder) / fileName));
        // An unreadable, empty or oversized file doesn't end the search; the next folder is tried.
        if (!bytes.empty()) {
            found = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
            break;
        }
    }
    // A miss is stored as null, so the folders aren't searched again, and a font added later isn't
    // noticed by this object.
    loaded_[fileName] = found;
    return found;
}

const FontFolders& installedFonts() {
    // Built once, on the first call, even when threads race; all callers then share one cache.
    static const FontFolders fonts([] {
        std::vector<std::string> folders = {executableFolder() + "fonts"};
        for (std::string& folder : systemFontFolders()) folders.push_back(std::move(folder));
        return folders;
    }());
    return fonts;
}

}  // namespace picarta
