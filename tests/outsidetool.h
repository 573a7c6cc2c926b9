#pragma once

// Running the outside programs that judge our output (called by full path).
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

struct ToolResult {
  // The exit code, or -1 when the program did not start, crashed or ran over a minute.
  int ExitCode = -1;
  QByteArray Out;
  QByteArray Err;
};

// Runs an outside program (full path) and waits for it.
inline ToolResult RunTool(const QString& program, const QStringList& arguments)
{
  QProcess process;
  process.start(program, arguments);
  ToolResult result;
  if (!process.waitForFinished(60000))
    return result;
  result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.Out = process.readAllStandardOutput();
  result.Err = process.readAllStandardError();
  return result;
}

// Whether the program ran and exited with 0.
inline bool ToolSucceeds(const QString& program, const QStringList& arguments)
{
  return RunTool(program, arguments).ExitCode == 0;
}
