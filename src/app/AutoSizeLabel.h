// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QLabel>
#include <QSize>
#include <QString>

// A label that sizes itself to its text, as the panel's read-outs must: at a
// fixed size "Vert: 137" would be cut. Outside a layout QLabel keeps its size.
//
// A read-out changes its caption at every frame, so the label keeps what each
// change costs small: each caption's size is laid out once (QLabel lays the
// text out again for every size hint), and a label never paints where a
// sibling stacked above it lies, so that a change repaints the label alone
// rather than the panel beneath it and every control it overlaps ("Vert: 253"
// reaches one pixel under ScrollBarAlfa). What shows is the same either way.
class AutoSizeLabel : public QLabel
{
    Q_OBJECT

public:
    explicit AutoSizeLabel(const QString &text, QWidget *parent = nullptr);

    // Hides QLabel::setText, which is not virtual, so that every caption change resizes.
    void setText(const QString &text);

protected:
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Leaves out of the label's region what siblings above it cover.
    void clipToUncovered();

    // Each caption's size as adjustSize gives it, for the font and style as they are.
    QHash<QString, QSize> m_sizes;
};
