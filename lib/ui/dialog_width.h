// How wide a dialog must be for its title and its text to show whole.
//
// Qt sizes a dialog to its layout, which knows nothing of the title bar: a
// short dialog with a long title had its title cut, and a message whose
// text Qt wraps at a width of its own choosing broke a one-line question in
// two. Every dialog the program shows is widened here before it is placed.
//
// Thread use: the GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QMessageBox;
class QWidget;

namespace vl {

// The width a window needs so that the title bar shows title whole: the
// text in the title font (the application's, bold) with room for the
// window's icon and its buttons.
int TitleWidth(const QWidget& window, const QString& title);

// The widest of the lines of text (split at line breaks) in window's font.
int LongestLineWidth(const QWidget& window, const QStringList& texts);

// Raises dialog's minimum width to TitleWidth of its title (when it has
// one), up to the width of its screen.
void FitDialogWidth(QDialog& dialog);

// Raises box's minimum width to its title's need and to what its text and
// informative text need on one line each (up to most of the screen), so
// that a short question is not wrapped.
void FitMessageBoxWidth(QMessageBox& box);

}  // namespace vl
