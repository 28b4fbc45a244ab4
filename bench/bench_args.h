#pragma once
// What the timing programs share: their "--rounds N" option and medians.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace picarta::bench {

// N of a leading "--rounds N" (at least 1), else `fallback`; `first` is set
// to the index of the first argument after it.
inline int roundsOption(int argc, char** argv, int fallback, int& first) {
    first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--rounds") == 0) {
        first = 3;
        return std::max(1, std::atoi(argv[2]));
    }
    return fallback;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace picarta::bench
