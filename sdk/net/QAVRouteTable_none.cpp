#include "QAVRouteTable.h"

// No routing table to read here: every flag read fails.
std::optional<std::uint32_t> QAVReadAddressFlags(std::uint32_t) { return std::nullopt; }
std::optional<std::uint32_t> QAVReadHostFlags(const QByteArray&) { return std::nullopt; }
