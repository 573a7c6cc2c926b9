#pragma once

#include <QString>

#include <stdexcept>

// The file failures that reach the program's one exception handler, with the
// class library's messages.
class EFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// "Unable to create file "<path>""
class EFCreateError : public EFileError {
public:
  explicit EFCreateError(const QString& path)
    : EFileError(QStringLiteral("Unable to create file \"%1\"").arg(path).toStdString())
  {
  }
};

// "Unable to open file "<path>""
class EFOpenError : public EFileError {
public:
  explicit EFOpenError(const QString& path)
    : EFileError(QStringLiteral("Unable to open file \"%1\"").arg(path).toStdString())
  {
  }
};

// A write that could not be completed; the message names the path.
class EWriteError : public EFileError {
public:
  explicit EWriteError(const QString& path)
    : EFileError(QStringLiteral("Unable to write file \"%1\"").arg(path).toStdString())
  {
  }
};
