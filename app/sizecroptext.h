#pragma once

#include <QString>

#include "geometry.h"

// The text form of one icon size's crop rectangle, "(left,top,right,bottom)". A whole number is written without a decimal point, any
// other with exactly three decimals; "." separates decimals whatever the locale.
QString RectToString(const TpvRect& R);

// Reads the text that RectToString writes: the text is cut at ",", "(" and ")",
// the piece before the first cut is skipped and the next four pieces, trimmed,
// are left, top, right and bottom. A missing piece or one that is not a finite
// number gives (0, 0, 0, 0).
TpvRect StringToRect(const QString& Text);

// A size frame keeps its crop rectangle in picture pixels, not in display
// units, so that a rectangle brought back after any change of scale frames the
// same part of the picture. pixelSize is the display units one picture pixel
// measures; one that is not a positive finite number counts as 1.
QString StoreCropText(const TpvRect& display, float pixelSize);
TpvRect RestoreCropText(const QString& Text, float pixelSize);
