#pragma once

#include <QStringList>

// The picture-file test of drags onto the picture view and the editor's layer
// images: at least one path, the first path exists, and its extension
// (ASCII lower-cased, dot included) occurs anywhere in the codec's list of
// readable types. Only the first path is examined.
bool IsPictureFileDrag(const QStringList& Paths);

// The extension of Path with its ASCII letters lower-cased: from the last "."
// to the end, dot included; empty when there is no dot or a "/" or "\"
// follows it.
QString LowerCaseExtension(const QString& Path);
