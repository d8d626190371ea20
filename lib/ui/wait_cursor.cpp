/*
 * Pushes a wait cursor onto Qt's override cursor stack and pops it on destruction.
 */
#include "lib/ui/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace vl {

TWaitCursor::TWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

TWaitCursor::~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace vl
