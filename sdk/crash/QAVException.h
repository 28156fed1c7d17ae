#pragma once

#include <QString>
#include <QStringList>

// Stands for the platform exception: the two properties a crash report reads.
struct QAVException {
    QString reason;
    // One line per frame, innermost first, in the form of QAVStackTrace.h.
    QStringList callStackSymbols;
};
