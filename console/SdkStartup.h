#pragma once

#include <QString>

// The console's start of the QAV SDK: the first step of the launch sequence, ahead of
// the settings and the device capture. Main thread; returns at once (the launch report
// goes out on the SDK's request queue, and nothing waits for it).
void startSdk();

// The application key handed to the SDK: PELKO_APP_KEY from the environment, else
// "sdk/applicationKey" in the console's settings, else the key the build was configured
// with. Never shown or logged.
QString applicationKey();
