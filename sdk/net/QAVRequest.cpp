#include "QAVRequest.h"

#include "QAVUtils.h"

QString QAVRequest::id() const {
    std::lock_guard lock(reqidMutex_);
    if (reqid_.isEmpty()) reqid_ = QAVUtils::generateUUID();
    return reqid_;
}
