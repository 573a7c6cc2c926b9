#pragma once

// What a folder holds, to see that nothing in or below it changed.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

#include <string>

#include <sys/stat.h>

#include "wholefile.h"

// Every entry below folder (recursive) or in it, links not followed: its
// path, its type and, for a file, its bytes, for a link, its target. Sorted.
inline QStringList FolderContents(const QString& folder, bool recursive = true)
{
  QStringList entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    QString entry =
      QStringLiteral("%1 %2 ").arg(QDir(folder).relativeFilePath(path)).arg(status.st_mode & S_IFMT, 0, 8);
    if (S_ISLNK(status.st_mode))
      entry += QFileInfo(path).symLinkTarget();
    else if (S_ISREG(status.st_mode))
      entry += QString::fromLatin1(ReadWholeFile(path).toHex());
    entries.append(entry);
  }
  entries.sort();
  return entries;
}

// FolderContents as one text, for comparisons that show what differs.
inline std::string FolderSnapshot(const QString& folder)
{
  return FolderContents(folder).join(QLatin1Char('\n')).toStdString();
}
