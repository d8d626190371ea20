// The fonts of the application's forms.
//
// The program's forms were drawn for one platform's UI font and switched to
// it when it was installed. Here every form keeps the desktop's own UI font
// (the application font that Qt takes from the desktop): UseSegoeFontOnForm
// leaves the form as it is, and SetInspectorFonts gives an inspector the
// family of that font. Callers make the calls all the same, so that a form's
// fonts are settled in one place.
//
// Thread use: the GUI thread only.
#pragma once

#include <string_view>

class QAbstractItemView;
class QWidget;

namespace vl {

// Every label of form (its QLabel descendants that are not inside another
// window) takes the font family font_name; sizes and styles stay.
void SetLabelFonts(QWidget& form, std::string_view font_name);

// Every item of the inspector shows its caption and value in the family of
// the desktop's UI font.
void SetInspectorFonts(QAbstractItemView& inspector);

// Leaves form in the desktop's UI font (see above).
void UseSegoeFontOnForm(QWidget& form);

}  // namespace vl
