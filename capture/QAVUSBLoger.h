#pragma once

#include <QObject>

#include <cstdint>

// The capture object. Constructing it is the system's `init`: it installs the message
// pattern for the whole process, replacing any earlier one, and puts the minimum level
// back to 0. Lives on the main thread.
class QAVUSBLoger : public QObject {
    Q_OBJECT
public:
    explicit QAVUSBLoger(QObject* parent = nullptr);
    ~QAVUSBLoger() override;

    // The process-wide minimum level: stored in 32 bits, read back sign-extended.
    int64_t level() const;
    void setLevel(int64_t level);
};
