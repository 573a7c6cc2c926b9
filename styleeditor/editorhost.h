#pragma once

#include <QString>

#include "stylefolder.h"

class TCompositionSource;
class TStyleListBox;

// What the custom style editor sees of the window that opens it, handed to it
// at creation. The list and the source outlive the editor.
struct TEditorHost {
  // The styles: the editor starts from the selected user style, adds new
  // user styles and changes them in place.
  TStyleListBox& StyleList;
  // The picture and crop square the editor's preview is composed from.
  TCompositionSource& Source;
  // Where new user styles are stored.
  TStyleFolder UserStyles;
  // The control theme (a style sheet) and the look of the preview frame.
  QString Theme;
  QString FrameTheme;
};
