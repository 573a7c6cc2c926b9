#pragma once

#include <QString>

#include "tpvstyleitem.h"

class TCompositionSource;

// The folder "styles" beside the executable.
QString StylesFolder();

// Appends the styles of stylesFolder to list: first every built-in style file
// (a regular file whose name ends in ".qfsp" and does not begin with
// "custom_"), then every user style file ("custom_*.qfsp"), each pass in name
// order (by character code, runs of digits by value), both tests
// case-sensitive. Each style read from a user style file gets TagText
// UserStyleTag and BindingName its path. Directories and other entries are skipped; a missing folder adds
// nothing. A file that cannot be opened raises EFOpenError with its path and
// stops the scan; the styles read before it stay in the list.
void LoadStyles(TStyleList& list, TCompositionSource& source, const QString& stylesFolder);
