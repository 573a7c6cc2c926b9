#pragma once

#include <QString>
#include <QStringList>

#include "replacefile.h"

// Folders the program keeps for the user below a folder the user's settings
// name ($XDG_DATA_HOME, $XDG_CACHE_HOME), for when the program's own folder
// cannot be written.

// Whether the user may add and change entries of the existing folder Path
// (also false when it is missing).
bool UserCanWriteFolder(const QString& Path);

// Opens the folder Base/Below[0]/Below[1]/..., reaching each folder of Below
// without following a link, so that nothing made in them is reached through
// one. With Create, the missing ones are made, mode 0700, and so are Base
// and its missing parents, whose links are followed (the user's settings
// chose them). Not open when a folder of Below is a link or anything but a
// folder, or cannot be made or opened.
TFolderHandle OpenOwnFolder(const QString& Base, const QStringList& Below, bool Create);
