#include "ProjectsLog.h"

Q_LOGGING_CATEGORY(lcProjects, "pelko.projects")
