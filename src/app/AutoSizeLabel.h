// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QLabel>
#include <QSize>
#include <QStaticText>
#include <QString>

class QPainter;

// A label that sizes itself to its text, as the panel's read-outs must: at a
// fixed size "Vert: 137" would be cut. Outside a layout QLabel keeps its size.
//
// A read-out changes its caption at every frame, and QLabel lays the text out
// again for every size hint and every paint: the label lays out each caption
// once, for its size and for drawing, and draws a plain caption as it was laid
// out. It never paints where a sibling stacked above it lies, so that a change
// repaints the label alone rather than the panel beneath it with every control
// the label reaches under ("Vert: 253" reaches one pixel under ScrollBarAlfa).
// What shows is the same either way.
//
// It paints its own background, always, in its palette's colour for its
// background role: a see-through label has its parent repaint the panel beneath
// it at every change. Its size is fixed to its caption's, so that a caption it
// has shown before asks no layout of its parent (a new one is measured free of
// the fixed size, which asks once).
class AutoSizeLabel : public QLabel
{
    Q_OBJECT

public:
    explicit AutoSizeLabel(const QString &text, QWidget *parent = nullptr);

    // Hides QLabel::setText, which is not virtual, so that every caption change resizes.
    void setText(const QString &text);

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Caption
    {
        QSize size;       // as adjustSize gives it
        bool plain;       // not rich text
        QStaticText text; // laid out when first drawn
    };

    // The caption shown now, laid out for its size.
    Caption &caption();
    // Fixes the label's size to the caption's.
    void fitCaption();
    void fillBackground(QPainter &painter) const;
    // Leaves out of the label's region what siblings above it cover.
    void clipToUncovered();

    // Each caption shown, for the font and style as they are.
    QHash<QString, Caption> m_captions;
};
