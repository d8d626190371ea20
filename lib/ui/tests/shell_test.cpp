#include "lib/ui/shell.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(ExploreFolderTest, AsksTheDesktopToOpenTheFolderAsALocalFile) {
  RecordedShell shell;
  EXPECT_TRUE(ExploreFolder("/home/user/Documents/BRX Software/Vaultledger"));
  ASSERT_EQ(shell.Urls().size(), 1u);
  EXPECT_TRUE(shell.Urls()[0].isLocalFile());
  EXPECT_EQ(shell.Urls()[0].toLocalFile().toStdString(),
            "/home/user/Documents/BRX Software/Vaultledger");
  shell.SetAnswer(false);
  EXPECT_FALSE(ExploreFolder("/x"));
  EXPECT_FALSE(ExploreFolder(""));  // nothing to open: the desktop is not asked
  EXPECT_EQ(shell.Urls().size(), 2u);
}

}  // namespace
}  // namespace vl
