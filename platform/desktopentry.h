#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Sets Key=Value in the [Desktop Entry] group of a desktop entry file's text
// (a folder's ".directory", read by KDE Dolphin and PCManFM-Qt) and returns
// the new text. Every other line (comments, other keys, localised variants
// such as Icon[de], other groups) stays as it stands, and so do the line
// endings. Every line of the key in that group takes the new value; a missing
// key is added at the end of the group, a missing group before the first group.
QByteArray SetDesktopEntryValue(const QByteArray& text, QByteArrayView key, const QString& value);

// The value escaped as a desktop entry string: \\ \n \t \r, and \s for a
// leading space.
QByteArray EscapeDesktopEntryValue(const QString& value);
