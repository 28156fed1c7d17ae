#pragma once

#include "PresentedLine.h"

#include <string>

// The bytes a terminal sink writes for a line, as a pure function of the line and the
// sink's form, so they can also be made ahead of the line's turn. With colour, each
// piece's foreground, background and bold become 24-bit ANSI SGR sequences, reset
// before every line end; without, the output is the text alone; black on clear is the
// terminal's default colours. With escaping, control characters other than line feed
// and tab are written as "\xHH", and the bidirectional overrides and isolates as
// "\uHHHH". A value; any thread.
struct TerminalFormat {
    bool color = false;
    bool escapeControls = false;

    bool operator==(const TerminalFormat&) const = default;

    // Appends the bytes of `line` in this form to `out`.
    void append(const PresentedLine& line, std::string& out) const;
};
