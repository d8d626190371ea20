/*
 * Checks the clipboard seam first against the toolkit's real clipboard and then with a recorded
 * one in its place. The real clipboard is shared by the whole process, so each test empties it at
 * the end.
 */
#include "lib/ui/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <gtest/gtest.h>

namespace vl {
namespace {

// The toolkit's clipboard as the desktop sees it: the text, the secret's
// mark, and nothing in the primary selection.
TEST(ClipboardTest, TheToolkitClipboardMarksSecretsAndLeavesTheSelectionAlone) {
  QClipboard& qt = *QApplication::clipboard();
  // A marker that must survive SetText; platforms without a primary selection skip this part.
  if (qt.supportsSelection()) qt.setText("before", QClipboard::Selection);
  Clipboard& clipboard = CurrentClipboard();
  clipboard.SetText("pässwörd", true);
  ASSERT_TRUE(clipboard.HasText());
  const QMimeData* data = qt.mimeData(QClipboard::Clipboard);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), QString::fromUtf8("pässwörd"));
  EXPECT_EQ(data->data(kSecretHintType), QByteArray("secret"));
  if (qt.supportsSelection()) {
    EXPECT_EQ(qt.text(QClipboard::Selection), "before");
  }

  clipboard.SetText("login", false);
  // Fetched again because new contents replace the old mime data, and the earlier pointer may no
  // longer be valid.
  data = qt.mimeData(QClipboard::Clipboard);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), "login");
  EXPECT_FALSE(data->hasFormat(kSecretHintType));  // the mark went with the secret

  clipboard.Clear();
  EXPECT_FALSE(clipboard.HasText());
}

TEST(ClipboardTest, ARecordedClipboardStandsInWhileItLives) {
  CurrentClipboard().SetText("outer", false);
  {
    RecordedClipboard recorded;
    EXPECT_FALSE(CurrentClipboard().HasText());
    // This reaches only the recorder, so the real clipboard still holds "outer" afterwards.
    CurrentClipboard().SetText("secret", true);
    EXPECT_EQ(recorded.Text(), "secret");
    EXPECT_TRUE(recorded.Secret());
  }
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "outer");
  CurrentClipboard().Clear();
}

}  // namespace
}  // namespace vl
