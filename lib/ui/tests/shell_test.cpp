#include "lib/ui/shell.h"

#include <gtest/gtest.h>

#include "lib/ui/message_dialogs.h"

namespace vl {
namespace {

TEST(ExploreFolderTest, AsksTheDesktopToOpenTheFolderAsALocalFile) {
  RecordedShell shell;
  NextMessageAnswers messages;
  EXPECT_TRUE(ExploreFolder(nullptr, "/home/user/Documents/BRX Software/Vaultledger"));
  ASSERT_EQ(shell.Urls().size(), 1u);
  EXPECT_TRUE(shell.Urls()[0].isLocalFile());
  EXPECT_EQ(shell.Urls()[0].toLocalFile().toStdString(),
            "/home/user/Documents/BRX Software/Vaultledger");
  shell.SetAnswer(false);
  EXPECT_FALSE(ExploreFolder(nullptr, "/x"));
  EXPECT_FALSE(ExploreFolder(nullptr, ""));  // nothing to open: the desktop is not asked
  EXPECT_EQ(shell.Urls().size(), 2u);
  EXPECT_EQ(messages.Requests().size(), 1u);  // for "/x" alone
}

// A desktop without a browser or launcher refuses every request; the user
// is told so once, with what was to be opened, where there was only a line
// on the standard error.
TEST(OpenOnDesktopTest, ARefusalIsSaidInABoxNamingWhatAndWhere) {
  struct Case {
    QUrl url;
    const char* what;
    const char* where;
  };
  const Case cases[] = {
      {QUrl("https://example.test/a?b=1"), "URL", "https://example.test/a?b=1"},
      {QUrl::fromLocalFile("/opt/v l/Help.html"), "help file", "/opt/v l/Help.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordedShell shell;
    NextMessageAnswers messages;
    EXPECT_TRUE(OpenOnDesktop(nullptr, c.url, c.what));
    EXPECT_TRUE(messages.Requests().empty());
    shell.SetAnswer(false);
    EXPECT_FALSE(OpenOnDesktop(nullptr, c.url, c.what));
    ASSERT_EQ(shell.Urls().size(), 2u);
    EXPECT_EQ(shell.Urls()[1], c.url);
    ASSERT_EQ(messages.Requests().size(), 1u);
    const TMessageRequest& said = messages.Requests()[0];
    EXPECT_EQ(said.icon, TMessageIcon::Warning);
    EXPECT_EQ(said.text.rfind("The " + std::string(c.what) + " could not be opened: no program", 0),
              0u)
        << said.text;
    EXPECT_EQ(said.text.substr(said.text.size() - std::string(c.where).size()), c.where)
        << said.text;
  }
}

}  // namespace
}  // namespace vl
