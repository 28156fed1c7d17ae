#include "TextStoreSink.h"

#include "LogTextStore.h"
#include "PresentedLine.h"
#include "TextView.h"

void TextStoreSink::write(const PresentedLine& line) {
    LogTextStore* store = view_ ? view_->textStorage() : nullptr;
    if (store == nullptr) return;
    for (const PresentedLine::Piece& piece : line.pieces()) {
        QStringView texts[PresentedLine::kMaxParts];
        std::size_t count = 0;
        for (const PresentedLine::Part& part : line.parts(piece)) texts[count++] = line.text(part);
        store->append(std::span<const QStringView>(texts, count), presentationStyle(piece.style));
    }
    if (line.scrollsToEnd()) view_->scrollRangeToVisible(store->length(), 0);
}

void TextStoreSink::setStatus(const QString& text) {
    if (status_) status_->setStringValue(text);
}

void TextStoreSink::clear() {
    LogTextStore* store = view_ ? view_->textStorage() : nullptr;
    if (store == nullptr || store->length() == 0) return;
    store->deleteCharacters(0, store->length() - 1);
}

void TextStoreSink::reset() {
    if (LogTextStore* store = view_ ? view_->textStorage() : nullptr)
        store->deleteCharacters(0, store->length());
}
