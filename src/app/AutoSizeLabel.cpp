// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoSizeLabel.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QTextDocument>

namespace {
// More captions than a read-out shows (its channel's whole range); past it they
// are laid out afresh, so that a label given endless captions stays small.
constexpr qsizetype MaxCaptions = 4096;
} // namespace

AutoSizeLabel::AutoSizeLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // Its own background, filled in its own paint: Qt would open a painter of
    // its own for it at every repaint.
    setAutoFillBackground(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    fitCaption();
}

void AutoSizeLabel::setText(const QString &text)
{
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    fitCaption();
}

void AutoSizeLabel::fitCaption()
{
    const QSize fitted = caption().size;
    // Fixed, so that a new caption asks no layout of the parent (QLabel::setText
    // posts it a layout request otherwise, at every change).
    if (size() != fitted || minimumSize() != fitted || maximumSize() != fitted)
        setFixedSize(fitted);
}

AutoSizeLabel::Caption &AutoSizeLabel::caption()
{
    const QString shown = text();
    if (const auto known = m_captions.find(shown); known != m_captions.end())
        return *known;
    // QLabel measures a caption no narrower than the label's minimum width:
    // measured free, as adjustSize measures it.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    adjustSize();
    const QSize fitted = size();
    if (m_captions.size() >= MaxCaptions)
        m_captions.clear();
    const bool plain =
        textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(shown));
    return *m_captions.insert(shown, Caption{fitted, plain, {}});
}

void AutoSizeLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_captions.clear();
        fitCaption();
    }
}

void AutoSizeLabel::paintEvent(QPaintEvent *event)
{
    // A plain caption at its own size, as the panel's are; anything else QLabel
    // draws as ever.
    const auto known = m_captions.find(text());
    if (known == m_captions.end() || !known->plain || known->size != size() || !isEnabled() ||
        frameShape() != QFrame::NoFrame || margin() != 0 || indent() > 0 || wordWrap() ||
        alignment() != (Qt::AlignLeft | Qt::AlignVCenter)) {
        {
            QPainter background(this);
            fillBackground(background);
        }
        QLabel::paintEvent(event);
        return;
    }
    if (known->text.text().isEmpty()) {
        known->text.setText(text());
        known->text.setTextFormat(Qt::PlainText);
        known->text.prepare(QTransform(), font());
    }
    QPainter painter(this);
    fillBackground(painter);
    painter.setFont(font());
    painter.setPen(palette().color(isActiveWindow() ? QPalette::Active : QPalette::Inactive, foregroundRole()));
    painter.drawStaticText(QPointF(0, 0), known->text);
}

void AutoSizeLabel::fillBackground(QPainter &painter) const
{
    painter.fillRect(rect(), palette().brush(backgroundRole()));
}

void AutoSizeLabel::moveEvent(QMoveEvent *event)
{
    QLabel::moveEvent(event);
    clipToUncovered();
}

void AutoSizeLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    clipToUncovered();
}

void AutoSizeLabel::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    // The siblings made after the label are there by now.
    clipToUncovered();
}

void AutoSizeLabel::clipToUncovered()
{
    const QWidget *parent = parentWidget();
    if (!parent || isWindow())
        return;
    QRegion uncovered(rect());
    const QObjectList &siblings = parent->children();
    for (qsizetype i = siblings.indexOf(this) + 1; i < siblings.size(); ++i) {
        const auto *sibling = qobject_cast<const QWidget *>(siblings.at(i));
        if (sibling && !sibling->isWindow() && !sibling->isHidden() && sibling->geometry().intersects(geometry()))
            uncovered -= sibling->geometry().translated(-pos());
    }
    if (uncovered == QRegion(rect())) {
        if (!mask().isEmpty())
            clearMask();
    } else if (mask() != uncovered) {
        setMask(uncovered);
    }
}
