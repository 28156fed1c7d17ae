// libFuzzer target: the specialised message matcher must find the same groups as ICU.
//   cmake -DPELKO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ ...; ./pattern_fuzz -max_total_time=60
#include "IcuMessagePattern.h"
#include "MessagePattern.h"
#include "Utf8.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!Utf8::isValid(text)) return 0;  // the reader skips such segments before matching
    static IcuMessagePattern icu;
    const auto ours = MessagePattern::search(text);
    const auto reference = icu.search(QString::fromUtf8(text.data(), qsizetype(size)));
    if (ours.has_value() != reference.has_value()) {
        std::fprintf(stderr, "match differs: ours %d\n", int(ours.has_value()));
        std::abort();
    }
    if (!ours) return 0;
    for (int g = 0; g < 5; ++g) {
        const auto& group = ours->groups[g];
        if (QString::fromUtf8(text.data() + group.start, qsizetype(group.length)) != (*reference)[g]) {
            std::fprintf(stderr, "group %d differs\n", g + 1);
            std::abort();
        }
    }
    return 0;
}
