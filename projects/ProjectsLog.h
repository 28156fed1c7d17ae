#pragma once

#include <QLoggingCategory>

// The platform log of project discovery: the project reader's notes and the runner's
// failures to start a tool.
Q_DECLARE_LOGGING_CATEGORY(lcProjects)
