#pragma once

// Folders that answer the program's question whether they may be written
// (access) as a read-only folder answers an ordinary user, even when the
// tests run as root, who may write every folder. Include it in one source
// file of a test program: the program's calls bind to the access() below.
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

inline QStringList gReadOnlyFolders;

extern "C" int access(const char* path, int mode) noexcept
{
  if ((mode & W_OK) && gReadOnlyFolders.contains(QFile::decodeName(path))) {
    errno = EACCES;
    return -1;
  }
  return int(syscall(SYS_access, path, mode));
}
