/*
 * Routes clipboard access through the pointer current, which starts at the toolkit's clipboard and
 * moves to a RecordedClipboard for as long as one lives.
 */
#include "lib/ui/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace vl {
namespace {

class ToolkitClipboard : public Clipboard {
 public:
  void SetText(std::string_view text, bool secret) override {
    auto* data = new QMimeData;  // the clipboard takes it
    data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // The hint must travel in the same QMimeData as the text, because setMimeData replaces the
    // whole content of the clipboard.
    if (secret) data->setData(kSecretHintType, QByteArray(kSecretHintValue));
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
  }
  bool HasText() const override {
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data != nullptr && data->hasText();
  }
  void Clear() override { QApplication::clipboard()->clear(QClipboard::Clipboard); }
};

ToolkitClipboard toolkit_clipboard;
Clipboard* current = &toolkit_clipboard;

}  // namespace

Clipboard& CurrentClipboard() { return *current; }

RecordedClipboard::RecordedClipboard() : previous_(current) { current = this; }

// Restores what was installed before this object; destroying two out of order would leave current
// pointing at a dead one.
RecordedClipboard::~RecordedClipboard() { current = previous_; }

}  // namespace vl
