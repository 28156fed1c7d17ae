#pragma once

#include "QAVError.h"
#include "QAVTransfer.h"

#include <optional>

// How a plain send turns a reply into its callback's (result, error). Pure functions.

struct QAVDecodedBody {
    QAVValue result;
    bool countsAsJSON = false;  // the media type named JSON, whether or not it parsed
};

// No response: the body bytes as received. A media type containing "application/json":
// the parsed object or list (none when it does not parse). One containing "text": the
// UTF-8 text (none when not valid UTF-8). Anything else: the raw bytes.
QAVDecodedBody QAVDecodeBody(const std::optional<QAVHTTPResponse>& response,
                             const std::optional<QByteArray>& body);

// The failure reason of an HTTP error: for a JSON object its "errors", "error" or "err"
// member, in that order; for other JSON "Unknown reason"; otherwise the decoded result
// itself, or "Unknown reason" when there is none.
QAVValue QAVHTTPFailureReason(const QAVDecodedBody& decoded);

// The error of `status` in QAVHTTPErrorDomain, or none below 400.
std::optional<QAVError> QAVHTTPError(int status, const QAVDecodedBody& decoded);
