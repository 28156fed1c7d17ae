#pragma once

#include "LogSink.h"
#include "StatusField.h"

#include <QPointer>

class TextView;

// The window's sink: appends each piece of a line to the log view's text store as one
// styled run (the UTF-16 texts of the record, copied), scrolls to the end after a
// record's line, and puts status texts into the status field. Without a view or a
// store it shows nothing; without a status field status texts go nowhere. Main thread.
class TextStoreSink : public LogSink {
public:
    TextView* logView() const { return view_; }
    void setLogView(TextView* view) { view_ = view; }
    StatusField* statView() const { return status_; }
    void setStatView(StatusField* field) { status_ = field; }

    void write(const PresentedLine& line) override;
    void setStatus(const QString& text) override;
    // Clears the log but for its last character.
    void clear() override;
    void reset() override;

private:
    TextView* view_ = nullptr;     // not owned, not cleared
    QPointer<StatusField> status_;  // weak: becomes null when the field goes away
};
