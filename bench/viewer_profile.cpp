// Prints where the viewer's decodes spend their cycles, function by function
// and stage by stage:
//
//   viewer_profile CARTRIDGE MAIN_ELF
//
// MAIN_ELF is the main.elf whose main.bin the cartridge image carries
// (build/viewer/main.elf for build/main.bin). The viewer runs in the
// emulator (libmgba, as build/gba-run) one instruction at a time; it shows
// picture 0 and decodes ahead, and then a press of RIGHT every 30 frames,
// more than a decode takes, leads it through every picture. Each instruction's cycles (the wait states of the
// memory it runs from and reads included) go to the function it belongs to,
// from the moment jpegDecode is called until it returns, interrupts
// included; the figures are those sums divided by the number of decodes.
#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "gba_session.h"
#include "viewer_status.h"

namespace {

struct Function {
    uint32_t start, end;
    std::string name;
};

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T>
bool readAt(const std::vector<uint8_t>& file, size_t offset, T& out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

// The functions of an ARM ELF file (symbols of type FUNC with a size, the
// Thumb bit taken off), sorted by address, and its .text section; false
// with a reason.
bool readElf(const std::vector<uint8_t>& file, std::vector<Function>& functions,
             std::vector<uint8_t>& text, uint32_t& textAddress, std::string& error) {
    Elf32_Ehdr header;
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_machine != EM_ARM) {
        error = "not a 32-bit ARM ELF file";
        return false;
    }
    std::vector<Elf32_Shdr> sections(header.e_shnum);
    for (size_t i = 0; i < sections.size(); ++i) {
        if (!readAt(file, header.e_shoff + i * header.e_shentsize, sections[i])) {
            error = "section headers cut short";
            return false;
        }
    }
    Elf32_Shdr names{};
    if (header.e_shstrndx < sections.size()) names = sections[header.e_shstrndx];
    for (const Elf32_Shdr& section : sections) {
        const size_t nameAt = size_t(names.sh_offset) + section.sh_name;
        if (nameAt < file.size() && std::strcmp(reinterpret_cast<const char*>(file.data() + nameAt),
                                                ".text") == 0 &&
            size_t(section.sh_offset) + section.sh_size <= file.size()) {
            text.assign(file.begin() + section.sh_offset,
                        file.begin() + section.sh_offset + section.sh_size);
            textAddress = section.sh_addr;
        }
        if (section.sh_type != SHT_SYMTAB || section.sh_link >= sections.size()) continue;
        const Elf32_Shdr& strings = sections[section.sh_link];
        for (size_t at = 0; at + sizeof(Elf32_Sym) <= section.sh_size; at += sizeof(Elf32_Sym)) {
            Elf32_Sym symbol;
            if (!readAt(file, section.sh_offset + at, symbol)) break;
            if (ELF32_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_size == 0) continue;
            const size_t symbolName = size_t(strings.sh_offset) + symbol.st_name;
            if (symbolName >= file.size()) continue;
            const char* name = reinterpret_cast<const char*>(file.data() + symbolName);
            const uint32_t start = symbol.st_value & ~1u;
            functions.push_back({start, start + symbol.st_size,
                                 std::string(name, strnlen(name, file.size() - symbolName))});
        }
    }
    std::sort(functions.begin(), functions.end(),
              [](const Function& a, const Function& b) { return a.start < b.start; });
    if (functions.empty() || text.empty()) {
        error = "no functions or no .text section";
        return false;
    }
    return true;
}

// The name of the function at address, "BIOS" below the cartridge's and
// RAM's addresses, "?" elsewhere.
const std::string& functionAt(const std::vector<Function>& functions, uint32_t address) {
    static const std::string bios = "BIOS", unknown = "?";
    if (address < 0x4000) return bios;
    auto after = std::upper_bound(functions.begin(), functions.end(), address,
                                  [](uint32_t a, const Function& f) { return a < f.start; });
    if (after == functions.begin()) return unknown;
    const Function& f = *(after - 1);
    return address < f.end ? f.name : unknown;
}

// The stages of a decode, by the functions that make them; every other
// function of a decode counts under the last.
struct Stage {
    const char* name;
    std::vector<std::string> functions;
};

const std::vector<Stage>& stages() {
    static const std::vector<Stage> list = {
        {"colour conversion to the back buffer",
         {"jpegColor420Mcu", "clampPair", "jpegColor", "jpegColorPrepare"}},
        {"block decoding (Huffman, dequantisation)",
         {"jpegDecodeMcuBlocks", "jpegDecodeMcuRun", "refill", "slowSymbol", "jpegRefillSlowly"}},
        {"IDCT row pass",
         {"rowsFull16", "rowsHalf16", "rowsQuarter16", "rowsFull8", "rowsHalf8", "rowsQuarter8",
          "clampRow"}},
        {"IDCT column pass, clearing and short cuts", {"jpegIdct", "jpegClearRows"}},
        {"scan loop, headers, tables and the rest", {}},
    };
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    using picarta::gba::Session;
    if (argc != 3) {
        std::fprintf(stderr, "usage: viewer_profile CARTRIDGE MAIN_ELF\n");
        return 2;
    }
    std::vector<uint8_t> cartridge = readFile(argv[1]);
    const std::vector<uint8_t> elf = readFile(argv[2]);
    std::vector<Function> functions;
    std::vector<uint8_t> text;
    uint32_t textAddress = 0;
    std::string error;
    if (!readElf(elf, functions, text, textAddress, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        return 1;
    }
    // The cartridge must carry this ELF's program (the header's check byte,
    // written after the link, left out), or the names would be wrong.
    const size_t checkByte = 0xBD;
    bool same = textAddress == 0x08000000 && cartridge.size() >= text.size();
    for (size_t i = 0; same && i < text.size(); ++i) same = i == checkByte || cartridge[i] == text[i];
    if (!same) {
        std::fprintf(stderr, "%s: not the program of %s\n", argv[1], argv[2]);
        return 1;
    }
    uint32_t decodeEntry = 0;
    for (const Function& f : functions)
        if (f.name == "jpegDecode") decodeEntry = f.start;
    if (!decodeEntry) {
        std::fprintf(stderr, "%s: no jpegDecode\n", argv[2]);
        return 1;
    }

    // The number of pictures, as the viewer counts them once it has started
    // (its status block's magic set).
    uint32_t count = 0;
    {
        Session probe;
        if (!probe.load(cartridge, error)) {
            std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
            return 1;
        }
        probe.runFrames(30);
        if (probe.readWord(0x03000000 + offsetof(ViewerStatus, magic)) == VIEWER_STATUS_MAGIC)
            count = probe.readWord(0x03000000 + offsetof(ViewerStatus, count));
    }
    if (count == 0) {
        std::fprintf(stderr, "%s: the viewer shows no pictures\n", argv[1]);
        return 1;
    }
    Session session;
    session.load(std::move(cartridge), error);

    // Picture 0 and the two beside it are decoded before the first press,
    // each later picture ahead between two presses, none of them stopped.
    const unsigned firstPress = 90, framesApart = 30;
    const unsigned lastFrame = firstPress + framesApart * count;
    std::map<std::string, uint64_t> cycles;
    uint64_t total = 0;
    unsigned decodes = 0;
    bool inside = false;
    uint32_t returnAddress = 0, entryStack = 0;
    while (session.frame() < lastFrame) {
        const unsigned frame = session.frame();
        // RIGHT held for two frames every framesApart frames.
        const bool pressing = frame >= firstPress && (frame - firstPress) % framesApart < 2;
        session.setKeys(pressing ? uint32_t(picarta::gba::KEY_RIGHT) : 0u);
        while (session.frame() == frame) {
            const Session::Step step = session.step();
            if (!inside && step.address == decodeEntry) {
                inside = true;
                ++decodes;
                returnAddress = step.link & ~1u;
                entryStack = step.stack;
            } else if (inside && step.address == returnAddress && step.stack >= entryStack) {
                inside = false;
            }
            if (!inside) continue;
            const std::string& name =
                step.halted ? std::string("(halted)") : functionAt(functions, step.address);
            cycles[name] += step.cycles;
            total += step.cycles;
        }
    }
    if (decodes == 0) {
        std::fprintf(stderr, "%s: no decode seen\n", argv[1]);
        return 1;
    }

    std::map<std::string, uint64_t> byStage;
    for (const auto& [name, sum] : cycles) {
        const Stage* found = &stages().back();
        for (const Stage& stage : stages())
            if (std::find(stage.functions.begin(), stage.functions.end(), name) !=
                stage.functions.end())
                found = &stage;
        byStage[found->name] += sum;
    }
    std::printf("%u decodes of %u pictures, cycles a decode (from the call of jpegDecode to its "
                "return)\n\n",
                decodes, count);
    std::printf("%-48s %10s %6s\n", "stage", "cycles", "share");
    for (const Stage& stage : stages())
        std::printf("%-48s %10.0f %5.1f%%\n", stage.name, double(byStage[stage.name]) / decodes,
                    100.0 * double(byStage[stage.name]) / double(total));
    std::printf("%-48s %10.0f\n\n", "in all", double(total) / decodes);

    std::vector<std::pair<uint64_t, std::string>> sorted;
    for (const auto& [name, sum] : cycles) sorted.emplace_back(sum, name);
    std::sort(sorted.rbegin(), sorted.rend());
    std::printf("%-48s %10s %6s\n", "function", "cycles", "share");
    for (const auto& [sum, name] : sorted) {
        if (double(sum) < 0.001 * double(total)) break;
        std::printf("%-48s %10.0f %5.1f%%\n", name.c_str(), double(sum) / decodes,
                    100.0 * double(sum) / double(total));
    }
    return 0;
}
