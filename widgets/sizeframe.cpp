/*
 * A frame that shows its text property in a centred child label, which resizeEvent keeps across
 * the bottom CaptionHeight pixels.
 */
#include "sizeframe.h"

#include <QLabel>

TSizeFrame::TSizeFrame(QWidget* parent) : QFrame(parent), FCaption(new QLabel(this))
{
  FCaption->setObjectName(QStringLiteral("text"));
  FCaption->setAlignment(Qt::AlignCenter);
  FCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString TSizeFrame::text() const
{
  return FCaption->text();
}

void TSizeFrame::setText(const QString& text)
{
  FCaption->setText(text);
}

void TSizeFrame::resizeEvent(QResizeEvent* event)
{
  FCaption->setGeometry(0, height() - CaptionHeight, width(), CaptionHeight);
  // Keeps the caption beneath the frame's other children.
  FCaption->lower();
  QFrame::resizeEvent(event);
}
