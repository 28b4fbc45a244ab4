// picarta-make-batch FOLDER COUNT: writes COUNT small pictures, alternately a
// 32 x 16 JPEG that goes into the image unchanged and a 320 x 240 PNG that is
// converted, and a 1000-byte stand-in viewer program main.bin (which opens
// with an ARM branch, as a viewer program must).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "picture_fixtures.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: picarta-make-batch FOLDER COUNT\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const int count = std::atoi(argv[2]);
    char name[32];
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            std::snprintf(name, sizeof name, "p%03d.jpg", i);
            picarta::test::writeJpegFixture(folder + name, 32, 16, 90, i);
        } else {
            std::snprintf(name, sizeof name, "p%03d.png", i);
            picarta::test::writePngFixture(folder + name, 320, 240, i);
        }
    }
    std::ofstream viewer(folder + "main.bin", std::ios::binary);
    const char branch[] = {0x2E, 0x00, 0x00, char(0xEA)};
    viewer.write(branch, sizeof branch);
    for (int i = 4; i < 1000; ++i) viewer.put(char(i * 7 + 1));
    return viewer ? 0 : 1;
}
