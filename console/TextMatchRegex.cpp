#include "TextMatchRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <QByteArray>

namespace {

// What one thread matches with: the match data (one pair is enough to tell a match;
// PCRE2 fills what fits) and, once a match needs more than the machine stack's 32 KiB,
// a JIT stack of up to 512 KiB, as QRegularExpression has.
struct Scratch {
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_jit_stack* stack = nullptr;

    Scratch() {
        pcre2_jit_stack_assign(context, [](void* self) { return static_cast<Scratch*>(self)->stack; }, this);
    }
    ~Scratch() {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

thread_local Scratch scratch;

}  // namespace

std::shared_ptr<const TextMatchRegex> TextMatchRegex::compile(QStringView pattern, bool caseless) {
    const QByteArray utf8 = pattern.toUtf8();
    uint32_t options = PCRE2_UTF | PCRE2_NO_AUTO_CAPTURE | PCRE2_NEVER_BACKSLASH_C;
    if (caseless) options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), PCRE2_SIZE(utf8.size()),
                                     options, &error, &offset, nullptr);
    if (!code) return nullptr;
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // the interpreter where JIT is missing
    return std::shared_ptr<const TextMatchRegex>(new TextMatchRegex(code));
}

TextMatchRegex::~TextMatchRegex() { pcre2_code_free(static_cast<pcre2_code*>(code_)); }

bool TextMatchRegex::foundIn(std::string_view text) const {
    const auto* code = static_cast<const pcre2_code*>(code_);
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    int result = pcre2_match(code, subject, text.size(), 0, PCRE2_NO_UTF_CHECK, scratch.data, scratch.context);
    if (result == PCRE2_ERROR_JIT_STACKLIMIT && !scratch.stack) {
        scratch.stack = pcre2_jit_stack_create(32 * 1024, 512 * 1024, nullptr);
        result = pcre2_match(code, subject, text.size(), 0, PCRE2_NO_UTF_CHECK, scratch.data, scratch.context);
    }
    return result >= 0;
}
