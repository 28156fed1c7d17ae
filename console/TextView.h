#pragma once

class LogTextStore;

// What the presentation rules need of a log text view: its text store and scrolling a
// range into view. The window's log view and the terminal front end implement it.
class TextView {
public:
    virtual ~TextView() = default;
    // The text store, or nullptr when the view has none.
    virtual LogTextStore* textStorage() = 0;
    virtual void scrollRangeToVisible(qsizetype location, qsizetype length) = 0;
};
