#pragma once

class LogTextStore;

// What the window's sink needs of a log text view: its text store and scrolling a
// range into view. The window's log view implements it.
class TextView {
public:
    virtual ~TextView() = default;
    // The text store, or nullptr when the view has none.
    virtual LogTextStore* textStorage() = 0;
    virtual void scrollRangeToVisible(qsizetype location, qsizetype length) = 0;
};
