#include "QAVBuildInfo.h"

#include <cstdio>
#include <cstring>
#include <elf.h>

namespace qavbuild {

namespace {

constexpr uint32_t kGnuNoteNameSize = 4;  // "GNU" and its NUL

template <typename Ehdr, typename Phdr, typename Nhdr>
std::optional<BuildUUID> findBuildId(const unsigned char* base) {
    const auto* eh = reinterpret_cast<const Ehdr*>(base);
    const auto* ph = reinterpret_cast<const Phdr*>(base + eh->e_phoff);
    // The header sits at the start of the segment with file offset 0; virtual
    // addresses of the other segments are relative to that segment's address.
    const unsigned char* bias = nullptr;
    for (unsigned i = 0; i < eh->e_phnum; ++i)
        if (ph[i].p_type == PT_LOAD && ph[i].p_offset == 0) bias = base - ph[i].p_vaddr;
    if (!bias) return std::nullopt;
    for (unsigned i = 0; i < eh->e_phnum; ++i) {
        if (ph[i].p_type != PT_NOTE) continue;
        const unsigned char* p = bias + ph[i].p_vaddr;
        const unsigned char* end = p + ph[i].p_memsz;
        while (p + sizeof(Nhdr) <= end) {
            Nhdr note;
            std::memcpy(&note, p, sizeof note);
            const unsigned char* name = p + sizeof(Nhdr);
            const unsigned char* desc = name + ((note.n_namesz + 3) & ~3u);
            const unsigned char* next = desc + ((note.n_descsz + 3) & ~3u);
            if (next > end) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == kGnuNoteNameSize &&
                std::memcmp(name, "GNU", kGnuNoteNameSize) == 0) {
                if (note.n_descsz < sizeof(BuildUUID)) return std::nullopt;
                BuildUUID id;
                std::memcpy(id.data(), desc, id.size());
                return id;
            }
            p = next;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<HeaderWidth> headerWidth(const void* header, uint32_t* magic) {
    const auto* bytes = static_cast<const unsigned char*>(header);
    std::memcpy(magic, bytes, sizeof *magic);
    if (std::memcmp(bytes, ELFMAG, SELFMAG) != 0) return std::nullopt;
    switch (bytes[EI_CLASS]) {
    case ELFCLASS32: return HeaderWidth::Bits32;
    case ELFCLASS64: return HeaderWidth::Bits64;
    default: return std::nullopt;
    }
}

std::optional<BuildUUID> buildId(const void* header) {
    uint32_t magic = 0;
    const std::optional<HeaderWidth> width = headerWidth(header, &magic);
    if (!width) return std::nullopt;
    const auto* base = static_cast<const unsigned char*>(header);
    if (*width == HeaderWidth::Bits64) return findBuildId<Elf64_Ehdr, Elf64_Phdr, Elf64_Nhdr>(base);
    return findBuildId<Elf32_Ehdr, Elf32_Phdr, Elf32_Nhdr>(base);
}

const char* archLabel(HeaderWidth width) {
    return width == HeaderWidth::Bits64 ? "arm64" : "armv7";
}

std::array<char, 37> formatUUID(const BuildUUID& b) {
    std::array<char, 37> text{};
    std::snprintf(text.data(), text.size(),
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                  b[13], b[14], b[15]);
    return text;
}

}  // namespace qavbuild
