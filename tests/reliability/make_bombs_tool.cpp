// picarta-make-bombs FOLDER: writes the bomb files, baseline.png and
// cases.tsv (file name, decoder, description) for bomb_test.sh.
// picarta-make-bombs --large COUNT FOLDER: writes large-1.png ...
// large-COUNT.png (largeBlackPng) and a 1000-byte stand-in viewer program
// main.bin for batch_budget_test.sh.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bomb_files.h"

namespace {

// An ofstream that fails to open stays failed and ignores the write, so the one test at the end
// reports a missing folder as well.
bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int writeLarge(int count, const std::string& folder) {
    // Built once and written COUNT times, so the files hold the same bytes and differ only in
    // name.
    const std::vector<uint8_t> large = picarta::test::largeBlackPng();
    for (int i = 1; i <= count; ++i) {
        const std::string path = folder + "large-" + std::to_string(i) + ".png";
        if (!write(path, large)) {
            std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
            return 1;
        }
    }
    // A viewer program opens with an ARM branch ("b 0x080000C0").
    std::vector<uint8_t> viewer{0x2E, 0x00, 0x00, 0xEA};
    // Filling starts behind the four branch bytes, at i = 4 with 4 * 7 + 1 = 29; the cast wraps at
    // 256, so i = 37 (260) gives 4.
    for (size_t i = viewer.size(); i < 1000; ++i) viewer.push_back(uint8_t(i * 7 + 1));
    if (!write(folder + "main.bin", viewer)) {
        std::fprintf(stderr, "%smain.bin: cannot be written\n", folder.c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, so such a COUNT, like 0 or a negative one, falls
    // through to the usage message: argc is 4 there, not 2.
    if (argc == 4 && std::string(argv[1]) == "--large" && std::atoi(argv[2]) > 0)
        return writeLarge(std::atoi(argv[2]), std::string(argv[3]) + "/");
    if (argc != 2) {
        std::fprintf(stderr, "usage: picarta-make-bombs FOLDER\n"
                             "       picarta-make-bombs --large COUNT FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    // The folder has to exist already, as an ofstream creates files but no folders.
    std::ofstream cases(folder + "cases.tsv");
    for (const picarta::test::BombFile& bomb : picarta::test::bombFiles()) {
        if (!write(folder + bomb.name, bomb.bytes)) {
            std::fprintf(stderr, "%s%s: cannot be written\n", folder.c_str(), bomb.name.c_str());
            return 1;
        }
        // The row follows only once its file has been written. Tabs part the three fields, so none
        // of them may hold a tab or a line break.
        cases << bomb.name << '\t' << bomb.decoder << '\t' << bomb.what << '\n';
    }
    // A cases.tsv that could not be opened does not stop the loop above; it shows here, in the
    // state of the stream.
    if (!write(folder + "baseline.png", picarta::test::smallValidPng()) || !cases) {
        std::fprintf(stderr, "%s: cannot be written\n", folder.c_str());
        return 1;
    }
    return 0;
}
