#pragma once

#include <QImage>
#include <QString>

// The file-manager icon service: what the program asks of the desktop when it
// gives a file or folder its own icon. On Linux the image is kept as a PNG
// and announced in the two ways the file managers read:
//  - GIO's "metadata::custom-icon" (GNOME Files, Nemo, Caja), a file:// URI
//    of the PNG, stored by the session's metadata service (gvfs);
//  - for a folder also Icon=<absolute path of the PNG> in the [Desktop Entry]
//    group of the folder's ".directory" (KDE Dolphin, PCManFM-Qt), merged into
//    an existing file without losing its other keys or groups.
// The PNG lives as long as the item: inside a folder as the hidden file
// ".foldwright-icon.png"; for a file, or a folder that cannot be written, in
// the user's data folder (<XDG data>/foldwright/icons/<hash of the path>.png).
// Every file is replaced only once its new content is complete, so a failure
// (no metadata service, no permission, a full disk) never damages the item or
// its folder; it only leaves that way of showing the icon out. These files are
// never reached through a link: a link, or anything but a regular file, at
// one of their names is left alone (a folder whose PNG cannot be kept inside
// keeps it in the data folder).
class NSWorkspace {
public:
  // The one shared workspace; borrowed, never freed by the caller.
  static NSWorkspace& sharedWorkspace();

  // Makes image the icon of the file or folder at path. options is accepted
  // for its callers' sake and has no effect (they pass 0). Returns whether a
  // file manager will find the icon (the metadata or the folder's entry was
  // written); false and nothing written for a null image or a missing item.
  bool setIcon_forFile_options(const QImage& image, const QString& path, int options);

private:
  NSWorkspace() = default;
};
