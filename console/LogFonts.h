#pragma once

#include "StyledSegment.h"

#include <QFont>

// Resolves the log's font values to installed fonts: "Menlo" where it is installed,
// else the system's monospaced family; an empty family is the bold system font's.
// Needs a GUI application.
QFont resolveFont(const std::optional<FontSpec>& spec);
