#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>

// A filter of pairs "description|masks|description|masks..." with masks
// separated by ";", as Qt's name filters "description (mask mask ...)".
QStringList NameFilters(const QString& filter);

// A file dialog owned by owner; the desktop's own dialog where there is one.
QFileDialog* MakeFileDialog(QWidget* owner, const QString& name, QFileDialog::AcceptMode mode);

// A save dialog that asks before overwriting, with a filter and a default
// extension (without its dot).
QFileDialog* MakeSaveDialog(QWidget* owner, const QString& name, const QString& filter, const QString& extension);
