// Placing a dialog over the centre of its owner, inside the screen, and
// showing it.
//
// Thread use: the GUI thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QDialog;
class QWidget;

namespace vl {

// The top-left corner that centres a window of size dialog over owner (both
// in screen coordinates; the halves truncated toward zero), moved inside
// screen: a right or bottom edge beyond the screen's is pulled back to it,
// then a left or top edge before the screen's is pushed forward to it, so a
// window larger than the screen keeps its title bar reachable.
QPoint CentredPosition(const QRect& owner, const QSize& dialog, const QRect& screen);

// Places dialog with CentredPosition over owner's frame (over the screen
// when owner is null), on the screen that holds owner's centre, and shows
// it: modally through RunModal (lib/ui/modal_run.h), returning the value it
// ended with, or non-modally, returning mrNone.
int ShowFormCentred(QWidget* owner, QDialog& dialog, bool modal);

}  // namespace vl
