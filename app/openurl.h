#pragma once

#include <QString>

// Opens a web address in the user's default browser. An address that cannot
// be parsed opens nothing; nothing is reported in any case.
void OpenURL(const QString& address);
