#pragma once

class QWidget;

// Gives target a soft gold glow while the mouse is over it.
void GlowOnHover(QWidget* target);
