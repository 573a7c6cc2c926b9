#pragma once

class QWidget;

// Gives every button, label and drop-down list of root's window at least the
// size its caption needs in this platform's fonts, where the stored layout's
// size is too small, and widens or heightens the fixed-size boxes that hold
// them to match. Controls never shrink.
void FitCaptions(QWidget* root);
