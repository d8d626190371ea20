/*
 * Changes font families on existing widgets and leaves the other font attributes alone, by copying
 * a widget's font, replacing the family and setting it back. Labels are reached by walking the
 * child tree from the form downwards.
 */
#include "lib/ui/form_fonts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>

namespace vl {
namespace {

void SetLabelFontsIn(QWidget& widget, const QString& family) {
  for (QObject* child : widget.children()) {
    auto* child_widget = qobject_cast<QWidget*>(child);
    // Layouts and other non-widget children are passed over. A dialog parented to the form is also
    // its child, and skipping it here skips everything inside it.
    if (child_widget == nullptr || child_widget->isWindow()) continue;
    if (auto* label = qobject_cast<QLabel*>(child_widget)) {
      QFont font = label->font();
      font.setFamily(family);
      label->setFont(font);
    }
    SetLabelFontsIn(*child_widget, family);
  }
}

}  // namespace

void SetLabelFonts(QWidget& form, std::string_view font_name) {
  SetLabelFontsIn(form, QString::fromUtf8(font_name.data(), static_cast<qsizetype>(font_name.size())));
}

void SetInspectorFonts(QAbstractItemView& inspector) {
  QFont font = inspector.font();
  font.setFamily(QApplication::font().family());
  inspector.setFont(font);
}

void UseSegoeFontOnForm(QWidget& /*form*/) {}

}  // namespace vl
