#pragma once

#include <QString>
#include <QStringList>

#include "replacefile.h"

// A folder of style files: the folder "styles" beside the program, whose
// path is followed as it stands, or the folders Below that the program keeps
// below the user's data folder Base, reached without following a link.
struct TStyleFolder {
  QString Base;
  QStringList Below;

  // The folder's path: as shown, and the start of a user style's BindingName.
  QString Path() const;
  // Opens the folder; with create, makes the missing folders of Below and
  // Base (mode 0700).
  TFolderHandle Open(bool create = false) const;
  bool operator==(const TStyleFolder&) const = default;
};

// The folder "styles" beside the executable.
QString StylesFolder();

// Where the user's new styles are stored: stylesFolder, the folder beside
// the program, while the user can write it or it is missing (storing then
// fails as it would); otherwise "foldwright/styles" in $XDG_DATA_HOME (by
// default ~/.local/share), made when the first style is stored.
TStyleFolder UserStylesFolder(const QString& stylesFolder);
