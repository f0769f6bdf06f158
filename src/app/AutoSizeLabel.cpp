// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutoSizeLabel.h"

#include <QEvent>
#include <QRegion>

namespace {
// More captions than a read-out shows (its channel's whole range); past it the
// sizes are laid out afresh, so that a label given endless captions stays small.
constexpr qsizetype MaxKnownSizes = 4096;
} // namespace

AutoSizeLabel::AutoSizeLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    adjustSize();
}

void AutoSizeLabel::setText(const QString &text)
{
    if (text == QLabel::text())
        return;
    QLabel::setText(text);
    if (const auto known = m_sizes.constFind(text); known != m_sizes.cend()) {
        resize(*known);
        return;
    }
    adjustSize();
    if (m_sizes.size() >= MaxKnownSizes)
        m_sizes.clear();
    m_sizes.insert(text, size());
}

void AutoSizeLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_sizes.clear();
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
