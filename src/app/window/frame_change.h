#pragma once
// What part of the window a new frame changes, so that an idle window sends nothing to the
// display although it repaints 30 times a second.

#include <QImage>
#include <QRect>

// The band of rows in which `next` differs from `shown`, as wide as the frame; the whole of
// `next` when `shown` is null or of another size; empty when they are equal.
QRect ChangedRows(const QImage& shown, const QImage& next);
