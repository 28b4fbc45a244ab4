// picarta-make-bombs FOLDER: writes the bomb files, baseline.png and
// cases.tsv (file name, decoder, description) for bomb_test.sh.
#include <cstdio>
#include <fstream>
#include <string>

#include "bomb_files.h"

namespace {

// Binary mode keeps the bytes exact on Windows too, where text mode would turn each 0x0A into 0x0D
// 0x0A.
bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: picarta-make-bombs FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    std::ofstream cases(folder + "cases.tsv");
    for (const picarta::test::BombFile& bomb : picarta::test::bombFiles()) {
        if (!write(folder + bomb.name, bomb.bytes)) {
            std::fprintf(stderr, "%s%s: cannot be written\n", folder.c_str(), bomb.name.c_str());
            return 1;
        }
        // A row follows its file, so a bomb whose write reported failure is not listed.
        cases << bomb.name << '\t' << bomb.decoder << '\t' << bomb.what << '\n';
    }
    // Stream errors stick, so this one test of cases also catches a failed open or an earlier
    // failed row. The baseline gets no row in cases.tsv.
    if (!write(folder + "baseline.png", picarta::test::smallValidPng()) || !cases) {
        std::fprintf(stderr, "%s: cannot be written\n", folder.c_str());
        return 1;
    }
    return 0;
}
