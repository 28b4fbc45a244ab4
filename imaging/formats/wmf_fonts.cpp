#include "wmf_fonts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "executable_folder.h"
#include "utf8_path.h"

namespace picarta {

namespace {

// A real font file is well under this; anything larger is not read.
constexpr long MAX_FONT_FILE_BYTES = 32L << 20;

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<uint8_t> readWholeFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = openUtf8(path, "rb");
    if (file == nullptr) return bytes;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length > 0 && length <= MAX_FONT_FILE_BYTES && std::fseek(file, 0, SEEK_SET) == 0) {
            bytes.resize(size_t(length));
            if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
        }
    }
    std::fclose(file);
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
    if (known(SANS_FACES)) return TypefaceFamily::SANS;
    if (known(SERIF_FACES)) return TypefaceFamily::SERIF;
    if (known(MONO_FACES)) return TypefaceFamily::MONO;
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

FontFolders::FontFolders(std::vector<std::string> folders) : folders_(std::move(folders)) {}

FontBytes FontFolders::find(TypefaceStyle style) const {
    if (FontBytes bytes = load(fontFileName(style))) return bytes;
    if (FontBytes bytes = load(fontFileName({style.family, false, false}))) return bytes;
    return load(fontFileName({}));
}

FontBytes FontFolders::load(const std::string& fileName) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto known = loaded_.find(fileName);
    if (known != loaded_.end()) return known->second;
    FontBytes found;
    for (const std::string& folder : folders_) {
        const std::u8string path = (pathFromUtf8(folder) / fileName).u8string();
        std::vector<uint8_t> bytes = readWholeFile(std::string(path.begin(), path.end()));
        if (!bytes.empty()) {
            found = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
            break;
        }
    }
    loaded_[fileName] = found;
    return found;
}

const FontFolders& installedFonts() {
    static const FontFolders fonts([] {
        std::vector<std::string> folders = {executableFolder() + "fonts"};
#ifndef _WIN32
        folders.push_back("/usr/share/fonts/truetype/liberation2");
#endif
        return folders;
    }());
    return fonts;
}

}  // namespace picarta
