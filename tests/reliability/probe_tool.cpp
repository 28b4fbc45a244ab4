// picarta-probe FILE: loads one picture as a build does and prints
// "valid WIDTHxHEIGHT BPP" or "not valid: REASON". Exit status 0 for a valid
// picture, 1 for one that is not, 2 for a usage error. Scripts run it under
// /usr/bin/time to see what loading a file costs.
#include <cstdio>

#include "picture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: picarta-probe FILE\n");
        return 2;
    }
    picarta::Picture picture;
    if (!picture.Load(argv[1], 0)) {
        std::printf("not valid: %s\n", picture.lastError().c_str());
        return 1;
    }
    std::printf("valid %ldx%ld %d\n", long(picture.GetWidth()), long(picture.GetHeight()),
                int(picture.GetBpp()));
    return 0;
}
