#pragma once

#include "QAVURLRequest.h"

#include <QString>

#include <mutex>

// A mutable request with an id of its own, offered to callers; the eventual queue names
// its requests with ids of its own and does not read this one.
class QAVRequest : public QAVMutableURLRequest {
public:
    using QAVMutableURLRequest::QAVMutableURLRequest;

    // The request's id (the system's property `id`, backed by `reqid`): made from a new
    // UUID on first read and the same for the object's life. Any thread.
    QString id() const;

private:
    mutable std::mutex reqidMutex_;  // guards reqid_
    mutable QString reqid_;
};
