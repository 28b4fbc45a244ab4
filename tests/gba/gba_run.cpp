// build/gba-run: runs a cartridge image in the emulator for a number of
// frames, pressing keys at given frames, and writes screenshots.
//
//   gba-run ROM [--frames N] [--press FRAME:KEYS[:HOLD]]... [--shot FRAME:PATH]...
//               [--png PATH] [--word ADDRESS]... [--word-at FRAME:ADDRESS]...
//
// KEYS is a name or names joined by '+' (A B SELECT START RIGHT LEFT UP DOWN R L),
// held from FRAME for HOLD frames (4 unless given). --shot writes the screen
// after FRAME frames, --png after the last. At the end it prints the frame
// count and each --word ADDRESS (hex or decimal) as a 32-bit value;
// --word-at prints one after FRAME frames, as "frame F word 0x...: 0x...".
#include "gba_session.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// The keys are down while frame <= current < frame + hold: a press at 10 with hold 4 covers frames
// 10 to 13, and a hold of 0 presses nothing.
struct Press {
    unsigned frame, hold;
    uint32_t keys;
};

// Base 0 lets the prefix choose: "16" and "0x10" both give 16, while a leading 0 means octal, so
// "010" gives 8. The whole text must be used up, so "12x" fails. Empty text is refused first,
// since strtoul would stop at its end and look successful.
bool parseNumber(const std::string& text, unsigned long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 0);
    return end && *end == '\0';
}

// Returns 2 so that main can pass it on as the exit status; failures to load or to write a picture
// give 1 instead.
int usage(const char* message) {
    std::fprintf(stderr, "gba-run: %s\n", message);
    std::fprintf(stderr,
                 "usage: gba-run ROM [--frames N] [--press FRAME:KEYS[:HOLD]]... "
                 "[--shot FRAME:PATH]... [--png PATH] [--word ADDRESS]... "
                 "[--word-at FRAME:ADDRESS]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace picarta::gba;
    std::string rom;
    unsigned long frames = 60;
    std::vector<Press> presses;
    // A multimap, because several shots may be asked for after the same frame.
    std::multimap<unsigned, std::string> shots;
    std::string finalPng;
    std::vector<uint32_t> words;
    std::multimap<unsigned, uint32_t> wordsAt;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option that comes last without its value matches none of the branches that need one
        // and ends as an unknown argument.
        bool hasValue = i + 1 < argc;
        if (arg == "--frames" && hasValue) {
            if (!parseNumber(argv[++i], frames)) return usage("--frames needs a number");
        } else if (arg == "--press" && hasValue) {
            std::string value = argv[++i];
            size_t first = value.find(':');
            if (first == std::string::npos) return usage("--press needs FRAME:KEYS");
            // For "30:START+A:10" the colons are at 2 and 10, so the names are the 7 characters
            // from 3 on, "START+A". Without a second colon the names run to the end and hold stays
            // 4.
            size_t second = value.find(':', first + 1);
            unsigned long frame = 0, hold = 4;
            uint32_t keys = 0;
            std::string names = value.substr(first + 1, second == std::string::npos
                                                            ? std::string::npos
                                                            : second - first - 1);
            if (!parseNumber(value.substr(0, first), frame) || !parseKeys(names, keys) ||
                (second != std::string::npos && !parseNumber(value.substr(second + 1), hold)))
                return usage(("bad --press " + value).c_str());
            presses.push_back({unsigned(frame), unsigned(hold), keys});
        } else if (arg == "--shot" && hasValue) {
            std::string value = argv[++i];
            // Only the first colon separates, so the path itself may contain more.
            size_t colon = value.find(':');
            unsigned long frame = 0;
            if (colon == std::string::npos || !parseNumber(value.substr(0, colon), frame))
                return usage("--shot needs FRAME:PATH");
            shots.emplace(unsigned(frame), value.substr(colon + 1));
        } else if (arg == "--png" && hasValue) {
            finalPng = argv[++i];
        } else if (arg == "--word" && hasValue) {
            unsigned long address = 0;
            if (!parseNumber(argv[++i], address)) return usage("--word needs an address");
            words.push_back(uint32_t(address));
        } else if (arg == "--word-at" && hasValue) {
            std::string value = argv[++i];
            size_t colon = value.find(':');
            unsigned long frame = 0, address = 0;
            if (colon == std::string::npos || !parseNumber(value.substr(0, colon), frame) ||
                !parseNumber(value.substr(colon + 1), address))
                return usage("--word-at needs FRAME:ADDRESS");
            wordsAt.emplace(unsigned(frame), uint32_t(address));
        } else if (!arg.empty() && arg[0] != '-' && rom.empty()) {
            // The first bare word is the cartridge; a second one finds rom filled and is reported
            // as unknown.
            rom = arg;
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }
    if (rom.empty()) return usage("no cartridge image given");

    Session session;
    std::string error;
    if (!session.loadFile(rom, error)) {
        std::fprintf(stderr, "gba-run: %s\n", error.c_str());
        return 1;
    }
    // Shares error with the loading above. A false result makes main stop with status 1.
    auto writeShot = [&](const std::string& path) {
        if (!writePng(session.screen(), path, error)) {
            std::fprintf(stderr, "gba-run: %s\n", error.c_str());
            return false;
        }
        return true;
    };
    // A frame nobody asked about gives an empty range and prints nothing.
    auto printWordsAt = [&](unsigned frame) {
        auto [first, last] = wordsAt.equal_range(frame);
        for (auto it = first; it != last; ++it)
            std::printf("frame %u word 0x%08X: 0x%08X\n", frame, unsigned(it->second),
                        unsigned(session.readWord(it->second)));
    };
    // Each pass first reports the state after `frame` frames and then runs the next one, so frame
    // 0 means the state right after loading. Requests beyond the last frame have no effect.
    for (unsigned frame = 0; frame < frames; ++frame) {
        printWordsAt(frame);
        auto [first, last] = shots.equal_range(frame);
        for (auto it = first; it != last; ++it)
            if (!writeShot(it->second)) return 1;
        // Built anew for every frame: overlapping presses add up, and a key whose time has passed
        // is released because its bit is missing.
        uint32_t keys = 0;
        for (const Press& press : presses)
            if (frame >= press.frame && frame < press.frame + press.hold) keys |= press.keys;
        // Must come before runFrames, so that the keys are down during this very frame.
        session.setKeys(keys);
        session.runFrames(1);
    }
    // The loop stops before reporting the state after the last frame, so words and shots for that
    // frame are served here. With --frames 0 this is the only report.
    printWordsAt(unsigned(frames));
    auto [first, last] = shots.equal_range(unsigned(frames));
    for (auto it = first; it != last; ++it)
        if (!writeShot(it->second)) return 1;
    if (!finalPng.empty() && !writeShot(finalPng)) return 1;

    std::printf("frames: %u\n", session.frame());
    // Read after all frames have run, unlike the words of --word-at.
    for (uint32_t address : words)
        std::printf("word 0x%08X: 0x%08X\n", unsigned(address), unsigned(session.readWord(address)));
    return 0;
}
