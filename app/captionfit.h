#pragma once

class QWidget;

// Gives every button, label and drop-down list of root's window at least the
// size its caption needs in this platform's fonts, where the stored layout's
// size is too small, and widens or heightens the fixed-size boxes that hold
// them to match. Controls never shrink. The controls of later, a panel hidden
// until asked for, are left for a call on that panel before it first shows.
void FitCaptions(QWidget* root, const QWidget* later = nullptr);
