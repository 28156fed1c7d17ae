#pragma once

#include <QObject>
#include <QString>

// The status line's model: one text, replaced whole. The window's label and the
// terminal renderer follow `stringValueChanged`. Lives on the main thread.
class StatusField : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QString& stringValue() const { return value_; }
    void setStringValue(const QString& value) {
        value_ = value;
        Q_EMIT stringValueChanged(value_);
    }

Q_SIGNALS:
    void stringValueChanged(const QString& value);

private:
    QString value_;
};
