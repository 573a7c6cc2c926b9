#pragma once

// GIO's file metadata as its own command-line tool reads it, for tests that
// check what a file manager will show.
#include <QFile>
#include <QProcess>
#include <QString>

// The metadata::custom-icon of path; empty when unset or unreadable.
inline QString CustomIconOf(const QString& path)
{
  QProcess gio;
  gio.start(QStringLiteral("/usr/bin/gio"),
            {QStringLiteral("info"), QStringLiteral("-a"), QStringLiteral("metadata::custom-icon"), path});
  if (!gio.waitForFinished(30000))
    return {};
  const QByteArray marker = "metadata::custom-icon: ";
  for (const QByteArray& line : gio.readAllStandardOutput().split('\n')) {
    const qsizetype at = line.indexOf(marker);
    if (at >= 0)
      return QString::fromUtf8(line.mid(at + marker.size()).trimmed());
  }
  return {};
}

// Why the metadata cannot be checked here, or an empty text when it can.
inline QString NoMetadataServiceReason()
{
  if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
    return QStringLiteral("no session bus (run under dbus-run-session)");
  if (!QFile::exists(QStringLiteral("/usr/bin/gio")))
    return QStringLiteral("/usr/bin/gio is not installed");
  return {};
}
